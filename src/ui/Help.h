// The help window: a fixed range of lines of the text file "SWHELP.DOC" in
// the current directory, chosen by the help topic of the screen that was
// waiting for a key, paged with the live keyboard until Esc.
#pragma once

#include <cstdint>
#include <vector>

#include "screen/Keyboard.h"
#include "screen/Window.h"

constexpr int kHelpTopicCount = 26;
constexpr int kHelpLineBytes = 89;  // longer lines of the file continue as the next line

struct HelpTopicRange {
    int firstLine;  // line numbers of "SWHELP.DOC" count from 0
    int lines;
};
// The line range of topic k (1..26) is kHelpTopics[k - 1].
extern const HelpTopicRange kHelpTopics[kHelpTopicCount];

struct HelpLine {
    std::int16_t index;
    char text[kHelpLineBytes + 1];  // NUL-terminated, cut at the first line feed
};

struct HelpWindow {
    Window* window = nullptr;    // null when the help is not shown
    std::int16_t topLine = 0;    // first displayed line
    std::int16_t lineCount = 0;  // lines loaded
    std::int16_t width = 40;     // cells
    std::int16_t visibleLines = 10;
    std::uint8_t failed = 0;          // file missing or not loaded: nothing shown
    std::int16_t cursorPosition = 0;  // row * 256 + column before the help
    std::uint8_t cursorStartLine = 0;
    std::vector<HelpLine> lines;
};

// Saves and hides the text cursor, loads the topic's lines and shows the
// window. A missing file (or a topic outside 1..26) sets failed and shows
// nothing. The caller owns the result and gives it to HelpClose.
HelpWindow* HelpOpen(int topic);
// Pages with Up, Down, PgUp, PgDn of the live keyboard until Esc; every
// other key beeps. Returns at once when failed is set.
void HelpRun(HelpWindow* help);
// Closes the window (restoring the screen), frees the object and puts the
// text cursor back as HelpOpen found it.
void HelpClose(HelpWindow* help);

// As ReadKey; F1 with a topic other than 0 runs the help window of that
// topic and reads again. With topic 0, F1 is returned to the caller.
KeyCode ReadKeyWithHelp(int topic);
