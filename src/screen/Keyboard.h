// The key reader, the alarm sound and the text-cursor services.
//
// Keys come from the keystroke script "MAKETDOC.TUR", one every 300 ms of
// run time, with captions shown for 5 s. ReadKeyWithHelp (F1 opens the help
// window) lives with the help window in ui/Help.h.
#pragma once

#include <cstdint>

// Low byte ASCII, or 0x80 | scan code for an extended key; a Chinese
// character as its two GB2312 bytes, first byte low.
using KeyCode = std::uint16_t;

enum : KeyCode {
    kKeyBackspace = 0x08,
    kKeyTab = 0x09,
    kKeyEnter = 0x0D,
    kKeyEsc = 0x1B,
    kKeyF1 = 0xBB,
    kKeyF2 = 0xBC,
    kKeyF4 = 0xBE,
    kKeyF5 = 0xBF,
    kKeyHome = 0xC7,
    kKeyUp = 0xC8,
    kKeyPgUp = 0xC9,
    kKeyLeft = 0xCB,
    kKeyRight = 0xCD,
    kKeyEnd = 0xCF,
    kKeyDown = 0xD0,
    kKeyPgDn = 0xD1,
    kKeyIns = 0xD2,
    kKeyDel = 0xD3,
    // The window is being closed while unsaved input is held (never typed,
    // never in a script a tool writes: 0xFE leads no GB2312 character).
    kKeyClose = 0xFFFE,
};

constexpr int kKeyScriptSize = 2048;
constexpr int kKeyScriptLoadLimit = 2047;

// Loads "MAKETDOC.TUR" from the current directory (up to 2047 bytes); a
// missing file leaves the script empty, so every key reads as 0.
void KeyScriptLoad();
// Loads script bytes directly (tests); the same cut at 2047 bytes.
void KeyScriptLoadBytes(const std::uint8_t* bytes, int length);
// The next key of the script; F2 runs the calculator and is never returned.
// A close request of the window goes to the innermost UnsavedInput.
KeyCode ReadKey();

// Input that the user has typed and not saved, held for the lifetime of an
// object of this kind (holders nest: the innermost is asked). While one
// lives and the keyboard drives, closing the window does not end the run at
// once: ReadKey hands the request to CloseRequested. A second close while
// that question or message stands ends the run (status 0), as does a close
// while no holder lives. SIGINT and SIGTERM are not asked about.
// Ends the run as closing the window does where nothing is held: the
// tables are closed, status 0. Does not return.
[[noreturn]] void EndRunAtClose();

class UnsavedInput {
  public:
    UnsavedInput();
    virtual ~UnsavedInput();
    UnsavedInput(const UnsavedInput&) = delete;
    UnsavedInput& operator=(const UnsavedInput&) = delete;
    // True: ReadKey returns kKeyClose to its caller, which asks in its own
    // way. False: dealt with here (a message shown and answered); ReadKey
    // reads on for its caller.
    virtual bool CloseRequested() = 0;

  private:
    UnsavedInput* outer_;
};

void Beep();
// Runs "calculat.com" in its window (120, 118, 352, 178).
void RunCalculator();
// Saves the cursor, opens a framed window (colour 3, shadow, ridge), runs the
// program in it and waits for its end, closes the window (giving back what
// it covered) and restores the cursor. When the window cannot be opened the
// program is not run.
void RunAccessoryProgram(const char* program, int x, int y, int width, int height);

struct CursorState {
    std::uint8_t column;
    std::uint8_t row;
    std::uint8_t startLine;
};

void CursorHide();
void CursorShow();
void CursorMove(int row, int column);
void CursorSet(int row, int column, int startLine);
// row * 256 + column
int CursorGetPosition();
int CursorGetShape();
// New state (position and start line), then the cursor is hidden.
CursorState* CursorSave();
// Puts the state back and frees it.
void CursorRestore(CursorState* state);
