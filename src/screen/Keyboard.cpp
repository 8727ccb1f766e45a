#include "screen/Keyboard.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/LiveKeyboards.h"
#include "platform/Machine.h"
#include "screen/Window.h"

namespace {

constexpr std::uint8_t kCaptionStart = 0x9E;
constexpr std::uint8_t kCaptionEnd = 0x9F;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr int kCaptionLimit = 255;
constexpr int kCaptionLineBytes = 30;
constexpr std::uint32_t kKeyPauseMs = 300;
constexpr std::uint32_t kCaptionMs = 5000;

// The loaded script. Only the first 2047 bytes are ever filled, so the last
// byte stays 0; the read position only moves forward and stops at the end of
// the buffer, where every further byte reads as 0.
struct KeyScript {
    std::uint8_t buffer[kKeyScriptSize] = {};
    int position = 0;
    // One past the last nonzero byte: from here on every key reads as 0.
    int end = 0;

    std::uint8_t At(int index) const { return index < kKeyScriptSize ? buffer[index] : 0; }
    std::uint8_t Take() {
        std::uint8_t byte = At(position);
        if (position < kKeyScriptSize) ++position;
        return byte;
    }
};

KeyScript script;

UnsavedInput* innermostInput = nullptr;

// A close request read as a key: true when the holder takes it as a key.
bool HandOverClose() {
    platform::Machine& machine = platform::TheMachine();
    machine.closePending = false;
    if (innermostInput == nullptr) {
        machine.RequestStop(0);
        machine.CheckStop();
        return false;
    }
    // Until the next key is read, a second close ends the run.
    machine.closeAsked = true;
    return innermostInput->CloseRequested();
}

// Shows the caption for 5 s and returns its window, still open: the reader
// closes it once the key that follows has been read and noted, so that the
// frame written for that key shows the caption (the screen is the same
// either way, since nothing is drawn in between).
Window* ShowCaption(const std::string& caption) {
    Window* window = WindowCreate(8, 216, 272, 144, 3, 0x83);
    if (window != nullptr) {
        WindowOpen(window);
        // Lines are cut at fixed 30-byte steps; the script tool warns about a
        // Chinese character that would straddle a step.
        int length = static_cast<int>(std::strlen(caption.c_str()));
        for (int k = 0; k <= length / kCaptionLineBytes; ++k) {
            WindowTextField(window, 16, 18 * k, caption.c_str() + kCaptionLineBytes * k, 10, 3,
                            kCaptionLineBytes);
        }
    }
    platform::TheMachine().Sleep(kCaptionMs);
    return window;
}

// A caption block is 0x9E, one ignored byte, the text and 0x9F; the 0x9F is
// left in place as the low byte of the key that follows. Each byte read
// decides whether the byte after it still belongs to the caption, which is
// why the ignored byte needs no special case. A block that runs to the end
// of the buffer ends there.
Window* ReadCaption() {
    std::string caption;
    bool endSeen = false;
    script.Take();  // 0x9E
    while (script.position < kKeyScriptSize) {
        if (script.Take() == kCaptionEnd) {
            endSeen = true;
            break;
        }
        std::uint8_t next = script.At(script.position);
        if (next == kCaptionEnd) continue;  // the terminator is not text
        if (static_cast<int>(caption.size()) < kCaptionLimit)
            caption.push_back(static_cast<char>(next));
    }
    if (endSeen) --script.position;
    return ShowCaption(caption);
}

// *caption receives the caption window shown before this key, or null.
KeyCode NextScriptKey(Window** caption) {
    platform::TheMachine().Sleep(kKeyPauseMs);
    *caption = nullptr;
    if (script.At(script.position) == kCaptionStart) *caption = ReadCaption();
    std::uint8_t low = script.Take();
    std::uint8_t high = script.Take();
    if (high == kLineFeed) high = script.Take();
    return static_cast<KeyCode>(low | (high << 8));
}

void SetShape(int startLine, int endLine) {
    platform::CursorOverlay& cursor = platform::TheMachine().cursor;
    cursor.startLine = static_cast<std::uint8_t>(startLine);
    cursor.endLine = static_cast<std::uint8_t>(endLine);
}

void FindScriptEnd() {
    script.end = kKeyScriptSize;
    while (script.end > 0 && script.buffer[script.end - 1] == 0) --script.end;
}

// Keys typed at the live keyboard, as the key reader returns them: an ASCII
// key as its code, an extended key (ASCII 0) as 0x80 | scan code, and a
// Chinese character, which the input method types as two keystrokes of scan
// code 0 carrying its two bytes, as one key. A keystroke the keyboard could
// not turn into a GB2312 key (kBiosRejected) sounds the alarm and is skipped.
KeyCode NextLiveKey() {
    platform::Machine& machine = platform::TheMachine();
    for (;;) {
        const std::uint16_t word = machine.liveKeyboard->WaitKey();
        if (word == platform::kBiosClose) return kKeyClose;
        if (word == platform::kBiosRejected) {
            Beep();
            continue;
        }
        const std::uint8_t ascii = word & 0xFF;
        const std::uint8_t scan = word >> 8;
        if (ascii == 0) return static_cast<KeyCode>(0x80 | scan);
        if (ascii < 0x80 || scan != 0) return ascii;
        const std::uint16_t second = machine.liveKeyboard->WaitKey();
        return static_cast<KeyCode>(ascii | ((second & 0xFF) << 8));
    }
}

}  // namespace

void KeyScriptLoadBytes(const std::uint8_t* bytes, int length) {
    std::memset(script.buffer, 0, sizeof script.buffer);
    script.position = 0;
    script.end = 0;
    if (bytes == nullptr || length <= 0) return;
    if (length > kKeyScriptLoadLimit) length = kKeyScriptLoadLimit;
    std::memcpy(script.buffer, bytes, static_cast<std::size_t>(length));
    FindScriptEnd();
}

void KeyScriptLoad() {
    std::memset(script.buffer, 0, sizeof script.buffer);
    script.position = 0;
    script.end = 0;
    // Under --keyboard the keys come from the keyboard alone.
    const platform::Machine& machine = platform::TheMachine();
    if (machine.driver == platform::KeyDriver::Keyboard && !machine.keyboardAfterScript) return;
    std::FILE* file = std::fopen("MAKETDOC.TUR", "rb");
    if (file == nullptr) return;
    std::size_t got = std::fread(script.buffer, 1, kKeyScriptLoadLimit, file);
    (void)got;  // a short read leaves the rest zero, which reads as key 0
    std::fclose(file);
    FindScriptEnd();
}

KeyCode ReadKey() {
    platform::Machine& machine = platform::TheMachine();
    for (;;) {
        Window* caption = nullptr;
        KeyCode key;
        if (machine.driver == platform::KeyDriver::Keyboard) {
            machine.Present();
            key = NextLiveKey();
            machine.NoteKey(platform::KeySource::Keyboard, key);
        } else {
            key = NextScriptKey(&caption);
            // Nothing but idle keys is left: the script has been played.
            if (key == 0 && script.position >= script.end && machine.NoteScriptSpent()) {
                if (caption != nullptr) WindowDestroy(caption);
                continue;
            }
            machine.NoteKey(platform::KeySource::Script, key);
        }
        if (caption != nullptr) WindowDestroy(caption);
        if (key == kKeyClose) {
            if (HandOverClose()) return key;
            continue;
        }
        machine.closeAsked = false;
        if (key != kKeyF2) return key;
        RunCalculator();
    }
}

void EndRunAtClose() {
    platform::Machine& machine = platform::TheMachine();
    machine.RequestStop(0);
    machine.CheckStop();
    std::exit(0);  // CheckStop does not return once a stop is requested
}

UnsavedInput::UnsavedInput() : outer_(innermostInput) {
    innermostInput = this;
    ++platform::TheMachine().unsavedInput;
}

UnsavedInput::~UnsavedInput() {
    innermostInput = outer_;
    --platform::TheMachine().unsavedInput;
}

namespace {
struct ToneStep {
    int hertz;
    std::uint32_t ms;
};
// The last four steps are silent and take no time.
constexpr ToneStep kBeepSteps[] = {
    {1318, 30}, {659, 30}, {1318, 30}, {659, 30}, {1318, 30}, {659, 30},
    {1318, 30}, {659, 30}, {0, 0},     {0, 0},    {0, 0},     {0, 0},
};
}  // namespace

void Beep() {
    platform::Machine& machine = platform::TheMachine();
    for (const ToneStep& step : kBeepSteps) {
        if (step.hertz == 0) continue;
        machine.speaker->ToneOn(step.hertz);
        machine.Sleep(step.ms);
        machine.speaker->ToneOff();
    }
}

void RunAccessoryProgram(const char* program, int x, int y, int width, int height) {
    CursorState* saved = CursorSave();
    Window* window = WindowCreate(x, y, width, height, 3, 0x83);
    // The program draws where the window stands. Without the window's saved
    // background nothing would give back what it covered, so it is not run.
    // It reports nothing back; a program that cannot be started just leaves
    // the window to be closed again at once.
    if (window != nullptr && WindowOpen(window) == 0) platform::TheMachine().runner->Run(program);
    if (window != nullptr) WindowDestroy(window);
    CursorRestore(saved);
}

void RunCalculator() { RunAccessoryProgram("calculat.com", 120, 118, 352, 178); }

void CursorHide() { SetShape(0, 0); }

void CursorShow() { SetShape(0x10, 0); }

void CursorMove(int row, int column) {
    platform::CursorOverlay& cursor = platform::TheMachine().cursor;
    cursor.row = static_cast<std::uint8_t>(row);
    cursor.column = static_cast<std::uint8_t>(column);
}

void CursorSet(int row, int column, int startLine) {
    SetShape(startLine, 0);
    CursorMove(row, column);
}

int CursorGetPosition() {
    const platform::CursorOverlay& cursor = platform::TheMachine().cursor;
    return cursor.row * 256 + cursor.column;
}

int CursorGetShape() { return platform::TheMachine().cursor.startLine; }

CursorState* CursorSave() {
    const platform::CursorOverlay& cursor = platform::TheMachine().cursor;
    CursorState* state = new CursorState{cursor.column, cursor.row, cursor.startLine};
    CursorHide();
    return state;
}

void CursorRestore(CursorState* state) {
    if (state == nullptr) return;
    CursorSet(state->row, state->column, state->startLine);
    delete state;
}
