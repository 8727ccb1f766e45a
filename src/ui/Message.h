// Error boxes and yes/no prompts. Both are modal: they open a box, sound the
// alarm or wait for an answer, and give back the screen they covered.
#pragma once

#include "screen/Keyboard.h"
#include "store/ErrorCode.h"

// The message of an error code from the one table shared by the whole suite
// (169 entries; codes 1..136 the table engine's, 140..169 the system's own).
// Codes without a message, and codes outside 1..169, give "".
const char* ErrorMessage(ErrorCode code);

// For a nonzero code: a box with the code and its message, the alarm, one
// key (F2 still starts the calculator first), then the box is closed. 0
// shows nothing and takes no key. Returns the code unchanged, so that every
// engine call can be written as ShowError(operation(...)).
// When the save-under store cannot hold the box, nothing is drawn but the
// alarm still sounds and a key is still awaited.
ErrorCode ShowError(ErrorCode code);

// Asks `text` followed by " [Y/N]?" and the default letter (" Y" when
// defaultYes is nonzero, else " N"), with the text cursor under that letter.
// Returns 1 for Y/y, 0 for N/n, 2 for Esc or Enter (Enter does not take the
// default); other keys beep. F1 opens help topic 3. Texts over 70 bytes are
// cut (never inside a Chinese character).
int ConfirmYesNo(const char* text, int defaultYes);

// Held while a function of the system runs, whose dialogues hold what the
// user has typed: a close of the window shows that the work under way would
// be lost, and the run ends only when the window is closed again while that
// message stands; any key goes back to the dialogue.
class UnsavedDialogue final : public UnsavedInput {
  public:
    bool CloseRequested() override;
};
