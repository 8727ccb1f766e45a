/*
 * Shows a report text file page by page in a window and moves a highlighted line through its data
 * rows by keyboard. ViewReport opens and indexes the file, lets Start derive the layout, draws
 * once and then feeds keys to HandleKey until Esc. HandleKey changes top, current and shift; Draw
 * then reads the rows it needs again through the saved offsets. The arithmetic rests on a full
 * page taking exactly 19 lines, heading and bottom border included, so the layout of the file and
 * kPageLines must change together.
 */
#include "report/ReportViewer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "report/ReportTable.h"
#include "screen/Keyboard.h"
#include "screen/Screen.h"
#include "ui/Help.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"

namespace {

constexpr int kViewerHelpTopic = 2;
constexpr int kPageLines = 19;
constexpr int kLineColumns = 720;
constexpr int kTabBlanks = 8;
constexpr int kBackground = 7;
constexpr int kTextColour = 0;
constexpr int kCurrentFg = 14;
constexpr int kCurrentBg = 2;
constexpr char kPointer[] = "\xA6\xBC";

const char kViewerHint[] =
    "↑、↓、→、←键移动，PgUp，PgDn键上下翻页，Home键到头，End 键到尾，Esc 键退出";

// Lines a page repeats besides its data rows: the heading and the bottom border.
int PageOverhead(int headingLines) { return headingLines == 3 ? 4 : 6; }

}  // namespace

ReportFile::ReportFile(const char* fileName) : name{} {
    std::snprintf(name, sizeof name, "%s", fileName != nullptr ? fileName : "");
}

void ReportFile::Index() {
    lineStart.assign(1, 0);
    std::uint64_t length = 0;      // characters of the line being read
    std::uint64_t lastLength = 0;  // characters of the last line ended by a newline
    for (int c = file.Get(); c != platform::TextFile::kEnd; c = file.Get()) {
        ++length;
        if (c == '\n') {
            // A last line without a newline still has its entry, made when the line before it
            // ended; so lineCount is the number of newlines plus one.
            lineStart.push_back(file.Tell());
            lastLength = length;
            length = 0;
        }
    }
    lineCount = static_cast<std::int32_t>(lineStart.size());
    // The length includes the newline: a last row of 132 bytes counts 133, and 133 / 40 gives 3
    // steps. With fewer than two lines nothing was ended by a newline, so there is no length to
    // use.
    const std::uint64_t steps = lineCount >= 2 ? lastLength / kViewerShiftStep : 0;
    maxShift = static_cast<std::int16_t>(steps > 0x7FFF ? 0x7FFF : steps);
    file.Seek(0);
}

std::string ReportFile::ReadLine(std::int32_t i) {
    std::string text;
    if (i >= 0 && i < lineCount) {
        file.Seek(lineStart[static_cast<std::size_t>(i)]);
        for (int c = file.Get(); c != platform::TextFile::kEnd && c != '\n'; c = file.Get()) {
            if (c == '\t') {
                text.append(kTabBlanks, ' ');
            } else {
                text += static_cast<char>(c);
            }
            if (text.size() >= static_cast<std::size_t>(kLineColumns)) break;
        }
    }
    // Also cuts the excess when a tab near the limit carried the text past 720. An index out of
    // range comes back as a blank line.
    text.resize(kLineColumns, ' ');
    return text;
}

void ReportViewer::Start() {
    const std::int32_t lineCount = file->lineCount;
    lastLine = lineCount - 2;
    // Counts the pages before the one holding the last data row. Twenty rows under a 3-line
    // heading make 28 lines: 26 / 19 = 1 page, and 28 - 4 - 3 - 1 = 20 records.
    const std::int32_t pages = lineCount >= 2 ? (lineCount - 2) / kPageLines : 0;
    totalRecords = lineCount - pages * PageOverhead(headingLines) - headingLines - 1;
    if (totalRecords < 0) totalRecords = 0;
    top = 0;
    current = headingLines;
    // No top equals -1, so the first Draw paints every row instead of only the current one.
    previousTop = -1;
    previousCurrent = current;
}

std::int32_t ReportViewer::RecordNumber() const {
    if (totalRecords <= 0) return 0;
    return current - current / kPageLines * PageOverhead(headingLines) - headingLines + 1;
}

void ReportViewer::Draw() {
    char total[64];
    std::snprintf(total, sizeof total, "总计: %d／%d  ", static_cast<int>(RecordNumber()),
                  static_cast<int>(totalRecords));
    // 16 cells hold both numbers up to 9999; a longer total widens the
    // field to the left, so that it still ends within the text area.
    const int digits = static_cast<int>(std::to_string(totalRecords).size());
    const int cells = std::max(16, 8 + 2 * digits);
    // Five digits need 18 cells, so the field starts at 480 - 144 = 336 instead of 344.
    const int x = std::min(344, kViewerColumns * 8 - 8 * cells);
    WindowTextField(window, x, 0, total, kTextColour, kBackground, cells);
    const bool onlyCurrent = top == previousTop && shift == previousShift;
    for (int row = 1; row <= kViewerRows; ++row) {
        const std::int32_t i = top + row - 1;
        if (onlyCurrent && i != current && i != previousCurrent) continue;
        if (i > lastLine + 1 || i >= file->lineCount) {
            WindowTextField(window, 0, 16 * row, "", kTextColour, kBackground, kViewerColumns);
            continue;
        }
        const std::string text = file->ReadLine(i);
        std::size_t from = static_cast<std::size_t>(kViewerShiftStep) * shift;
        std::size_t high = 0;
        while (from + high < text.size() && (static_cast<unsigned char>(text[from + high]) & 0x80))
            ++high;
        // An odd run of high bytes starts with the second half of a Chinese
        // character: it is left out and a blank stands in its place.
        const bool skip = high % 2 == 1;
        if (skip) ++from;
        std::string shown;
        if (i == current) {
            // The prefix is 3 bytes, or 4 when half a character was dropped, so columns stay
            // aligned between rows.
            shown = kPointer;
            shown += skip ? "  " : " ";
        } else {
            shown = skip ? "    " : "   ";
        }
        shown.append(text, from, std::string::npos);
        const bool isCurrent = i == current;
        WindowTextField(window, 0, 16 * row, shown.c_str(), isCurrent ? kCurrentFg : kTextColour,
                        isCurrent ? kCurrentBg : kBackground, kViewerColumns);
    }
    previousTop = top;
    previousShift = shift;
    previousCurrent = current;
}

bool ReportViewer::HandleKey(std::uint16_t key) {
    if (key == kKeyEsc) return false;
    // Saved before any change, so that Draw can tell a move within the page from a scroll.
    previousCurrent = current;
    previousTop = top;
    previousShift = shift;
    const std::int32_t first = headingLines;
    switch (key) {
        case kKeyHome:
            if (current == first) Beep();
            top = 0;
            current = first;
            break;
        case kKeyEnd:
            // Nothing lies beyond the last line; in a report without rows
            // the current line already stands past it.
            if (current >= lastLine) {
                Beep();
                return true;
            }
            while (lastLine >= top + 20) top += kPageLines;
            current = lastLine;
            break;
        case kKeyUp:
            if (current <= first) {
                Beep();
                return true;
            }
            --current;
            if (current < top + first && top > 18) {
                top -= kPageLines;
                current -= first + 1;
            } else if (current < top) {
                top = 0;
            }
            break;
        case kKeyDown:
            if (current >= lastLine) {
                Beep();
                return true;
            }
            ++current;
            if (current >= top + 18 && lastLine - 20 >= top) {
                top += kPageLines;
                current += first + 1;
            } else if (current >= top + 20) {
                top = lastLine - 10;
            }
            break;
        case kKeyPgUp:
            if (current == first) Beep();
            if (top - 20 <= 0) {
                top = 0;
                current = first < current - 20 ? current - kPageLines : first;
            } else {
                top -= kPageLines;
                current -= kPageLines;
            }
            break;
        case kKeyPgDn:
            if (current >= lastLine) {
                Beep();
                return true;
            }
            if (lastLine < top + 20) {
                current = lastLine;
            } else {
                top += kPageLines;
                // Keeps the same row within the page, unless that would reach the end of the data;
                // then the last row is taken.
                current = current + 20 < lastLine ? current + kPageLines : lastLine;
            }
            break;
        case kKeyLeft:
            if (shift == 0) {
                Beep();
                return true;
            }
            --shift;
            break;
        case kKeyRight:
            // At 17 steps the view starts at column 680, which still leaves 40 of the 720 columns
            // ReadLine returns.
            if (shift <= kViewerMaxShift - 1 && shift < file->maxShift) {
                ++shift;
                break;
            }
            Beep();
            return true;
        default:
            Beep();
            return true;
    }
    Draw();
    return true;
}

int ViewReport(const char* fileName, const char* title, int headingLines) {
    Window* window = WindowCreate(144, 50, 496, 370, kBackground, 9);
    ReportFile* file = new (std::nothrow) ReportFile(fileName);
    if (window == nullptr || file == nullptr) {
        ShowError(140);
        delete file;
        WindowDestroy(window);
        return 1;
    }
    const platform::TextOpenResult opened = file->Open();
    if (opened != platform::TextOpenResult::kOpened) {
        ShowError(opened == platform::TextOpenResult::kMissing ? 155 : 142);
        delete file;
        WindowDestroy(window);
        return 1;
    }
    ReportViewer* viewer = new (std::nothrow) ReportViewer;
    if (viewer == nullptr) {
        ShowError(140);
        delete file;
        WindowDestroy(window);
        return 1;
    }
    viewer->window = window;
    viewer->file = file;
    WindowOpen(window);
    viewer->headingLines = static_cast<std::uint8_t>(headingLines);
    // Must come before Start, which works from lineCount, and after headingLines is set, which
    // Start needs too.
    file->Index();
    viewer->Start();
    int result = 0;
    if (title == nullptr) title = "";
    // A title of 36 bytes with its four blanks takes 40 columns, 320 pixels, and so ends before
    // the total field at 344. A longer one still passes through the common cleanup below.
    if (std::strlen(title) > kViewerTitleLimit) {
        ShowError(145);
        result = 1;
    } else {
        const std::string shown = std::string("    ") + title;
        WindowTextOpaque(window, 0, 0, shown.c_str(), kTextColour, kBackground);
        // The hint panel, emptied, explains the viewer's keys.
        FrameRaised(0, 120, 144, 300, kBackground);
        DrawTextField(32, 128, "提示信息", 0, kBackground, 8);
        ShowHint(kViewerHint);
        viewer->Draw();
        while (viewer->HandleKey(ReadKeyWithHelp(kViewerHelpTopic))) {
        }
    }
    // A failed close is reported but leaves the result as it was.
    if (file->file.Close() != 0) ShowError(143);
    delete viewer;
    delete file;
    WindowDestroy(window);
    return result;
}

int ViewReport(const ReportTable* report, int headingLines) {
    // The file must be completely written by now, since it is indexed once and later read by those
    // offsets.
    return ViewReport(report->fileName[0], report->title, headingLines);
}
