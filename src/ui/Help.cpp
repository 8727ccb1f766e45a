#include "ui/Help.h"

#include <cstring>

#include "platform/LiveKeyboards.h"
#include "platform/Machine.h"
#include "platform/TextFile.h"
#include "screen/Screen.h"

const HelpTopicRange kHelpTopics[kHelpTopicCount] = {
    {0, 4},   {5, 5},   {11, 2},  {14, 52}, {67, 4},  {72, 4},  {77, 3},  {81, 5},  {87, 1},
    {89, 1},  {91, 7},  {99, 3},  {103, 4}, {108, 4}, {113, 4}, {118, 3}, {122, 6}, {129, 6},
    {136, 4}, {141, 5}, {147, 9}, {157, 9}, {167, 9}, {173, 5}, {179, 5}, {185, 3},
};

namespace {

constexpr char kHelpFile[] = "SWHELP.DOC";
constexpr int kHelpColour = 3;
constexpr int kHelpTextColour = 10;
constexpr int kHelpTitleColour = 14;
constexpr int kHelpRowHeight = 18;

constexpr std::uint8_t kScanUp = 0x48;
constexpr std::uint8_t kScanPgUp = 0x49;
constexpr std::uint8_t kScanDown = 0x50;
constexpr std::uint8_t kScanPgDn = 0x51;
constexpr std::uint8_t kAsciiEsc = 0x1B;

// Reads one line piece: at most kHelpLineBytes characters of the file in
// text mode, ending after a line feed. False at the end of the file when
// nothing was read.
bool ReadPiece(platform::TextFile& file, char* piece) {
    // The caller's buffer needs kHelpLineBytes + 1 bytes for the terminator. A line of 100
    // characters plus its line feed arrives as pieces of 89 and 12 bytes. An empty line still
    // counts as read, since its line feed makes the length 1.
    int length = 0;
    while (length < kHelpLineBytes) {
        const int c = file.Get();
        if (c == platform::TextFile::kEnd) break;
        piece[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    piece[length] = '\0';
    return length > 0;
}

// Fills help->lines with the topic's lines; false when the file cannot be
// opened.
bool LoadTopic(HelpWindow* help, const HelpTopicRange& range) {
    platform::TextFile file;
    if (file.Open(kHelpFile) != platform::TextOpenResult::kOpened) return false;
    char piece[kHelpLineBytes + 1];
    bool more = true;
    // If the file ends while skipping, more turns false and no line is loaded; the function still
    // returns true, with lineCount 0.
    for (int skipped = 0; more && skipped < range.firstLine; ++skipped)
        more = ReadPiece(file, piece);
    help->lineCount = static_cast<std::int16_t>(range.lines);
    while (more && static_cast<int>(help->lines.size()) < range.lines) {
        HelpLine line{};
        more = ReadPiece(file, line.text);
        if (!more) break;
        line.index = static_cast<std::int16_t>(help->lines.size());
        help->lines.push_back(line);
    }
    // A topic running past the end of the file shows the lines there are.
    help->lineCount = static_cast<std::int16_t>(help->lines.size());
    file.Close();
    for (HelpLine& line : help->lines) {
        if (char* feed = std::strchr(line.text, '\n')) *feed = '\0';
    }
    return true;
}

void HelpShow(HelpWindow* help) {
    for (int i = 0; i < help->visibleLines; ++i) {
        // Rows past the last line are drawn with empty text, which erases what the previous page
        // left there.
        const int line = help->topLine + i;
        const char* text = line < help->lineCount ? help->lines[line].text : "";
        WindowTextField(help->window, 16, 26 + kHelpRowHeight * i, text, kHelpTextColour,
                        kHelpColour, help->width);
    }
}

void HelpDraw(HelpWindow* help) {
    help->width = 40;
    help->visibleLines = 10;
    // With 40 cells and 10 rows this gives a window 352 wide and 220 high; the lowest groove line
    // below uses the same 352, so the two must change together.
    help->window = WindowCreate(8, 180, help->width * 8 + 32,
                                help->visibleLines * kHelpRowHeight + 40, kHelpColour, 0x83);
    if (help->window == nullptr) return;
    // The groove is drawn straight onto the screen, so only over a
    // background the window has saved.
    if (WindowOpen(help->window) != 0) return;
    // The groove under the title.
    DrawShadedHLine(11, 210, 346, kHelpColour, 0);
    DrawShadedHLine(10, 209, 348, kHelpColour, 1);
    DrawShadedHLine(9, 208, 350, kHelpColour, 2);
    DrawShadedHLine(8, 207, 352, kHelpColour, 3);
    WindowText(help->window, 80, 0, "帮助信息窗口  【Esc 键退出】", kHelpTitleColour);
}

}  // namespace

HelpWindow* HelpOpen(int topic) {
    HelpWindow* help = new HelpWindow;
    help->failed = 0;
    // Position and shape have to be read before CursorHide, since HelpClose restores the cursor
    // from them.
    help->cursorPosition = static_cast<std::int16_t>(CursorGetPosition());
    help->cursorStartLine = static_cast<std::uint8_t>(CursorGetShape());
    CursorHide();
    // The range test comes first, so the table is never indexed with a topic outside it.
    if (topic < 1 || topic > kHelpTopicCount || !LoadTopic(help, kHelpTopics[topic - 1])) {
        help->failed = 1;
        return help;
    }
    HelpDraw(help);
    help->topLine = 0;
    HelpShow(help);
    return help;
}

void HelpRun(HelpWindow* help) {
    if (help == nullptr || help->failed) return;
    platform::Machine& machine = platform::TheMachine();
    for (;;) {
        // With no live keyboard there is nobody to page; leave as on Esc.
        if (!machine.liveKeyboard) return;
        const std::uint16_t word = machine.liveKeyboard->WaitKey();
        // A close of the window leaves the help as Esc does; the request
        // stays for the reader of the form or dialogue under it.
        if (word == platform::kBiosClose) return;
        machine.NoteKey(platform::KeySource::Live, word);
        const std::uint8_t ascii = word & 0xFF;
        const std::uint8_t scan = word >> 8;
        if (ascii != 0) {
            if (ascii == kAsciiEsc) return;
            Beep();
            continue;
        }
        const int page = help->visibleLines;
        const bool canGoDown = help->topLine + page < help->lineCount;
        switch (scan) {
            case kScanUp:
                if (help->topLine > 0) {
                    --help->topLine;
                } else {
                    Beep();
                }
                break;
            case kScanPgUp:
                if (help->topLine != 0) {
                    help->topLine =
                        static_cast<std::int16_t>(help->topLine > page ? help->topLine - page : 0);
                } else {
                    Beep();
                }
                break;
            case kScanDown:
                if (canGoDown) {
                    ++help->topLine;
                } else {
                    Beep();
                }
                break;
            case kScanPgDn:
                if (canGoDown) {
                    help->topLine = static_cast<std::int16_t>(help->topLine + page);
                } else {
                    Beep();
                }
                break;
            default:
                Beep();
                break;
        }
        HelpShow(help);
    }
}

void HelpClose(HelpWindow* help) {
    if (help == nullptr) return;
    if (help->window != nullptr) {
        WindowClose(help->window);
        WindowDestroy(help->window);
    }
    // Unpacks row * 256 + column, so 0x0510 means row 5, column 16. This also runs when no window
    // was opened.
    CursorSet(help->cursorPosition >> 8, help->cursorPosition & 0xFF, help->cursorStartLine);
    delete help;
}

KeyCode ReadKeyWithHelp(int topic) {
    for (;;) {
        const KeyCode key = ReadKey();
        // After the help closes, the loop waits for another key, so the caller sees F1 only for
        // topic 0. A topic number beyond the table also swallows F1, without showing anything.
        if (key != kKeyF1 || topic == 0) return key;
        HelpWindow* help = HelpOpen(topic);
        HelpRun(help);
        HelpClose(help);
    }
}
