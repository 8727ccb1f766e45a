/*
 * Prints a text file page by page, with a keypress before each page and a printer check before
 * each body line. PrintReport drives it: it waits in PrinterReady, builds the heading lines once,
 * opens the job's file and takes body lines from ReadBodyLine, so the file position carries over
 * from one page to the next. Bytes for the printer all pass through PrinterPutChar. A 1 from
 * PrinterReady means the user pressed Esc; once the file is open, PrintReport then closes it and
 * stops.
 */
#include "report/Printer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/CivilDate.h"
#include "platform/Machine.h"
#include "screen/Keyboard.h"
#include "store/Engine.h"
#include "store/Registry.h"
#include "ui/Help.h"
#include "ui/Message.h"

const char kPrinterLargeOn[] = "\x60\x40\x44\x5F\x60";
const char kPrinterMediumOn[] = "\x60\x40\x44\x3E\x60";
const char kPrinterNormal[] = "\x60\x40\x41";
const char kPrinterRule[] = "\x60\x3D\x60";

namespace {

constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kFormFeed = 0x0C;
constexpr int kPrinterHelpTopic = 1;
constexpr int kMessageColour = 12;
constexpr int kWindowColour = 7;
constexpr int kProgressColour = 9;
constexpr int kMaxCentring = 80;
constexpr int kTabBlanks = 8;
constexpr std::uint8_t kEndMark = 0xFF;  // also ends a printed file

// Status bits of the BIOS printer service.
constexpr std::uint8_t kTimeOut = 0x01;
constexpr std::uint8_t kIoError = 0x08;
constexpr std::uint8_t kSelected = 0x10;
constexpr std::uint8_t kOutOfPaper = 0x20;

const char kAnyKeyLine[] = "键继续,  如想退出请按<ESC>键";

// The four positions of the busy mark, cycling with the body line.
const char* const kBusyMark[4] = {"\xA6\xB9", "\xA6\xBC", "\xA6\xBA", "\xA6\xBB"};

std::uint8_t PrinterStatus() { return platform::TheMachine().printer->Status(); }

void ShowPrinterMessage(Window* window, const char* first) {
    // Without memory for the window the message is not shown; the alarm and
    // the key still are.
    if (window == nullptr) return;
    // The window is opened by the first message, so a ready printer shows no window at all.
    if (!window->isOpen) WindowOpen(window);
    // Blanks wipe the previous message, which may have been longer.
    WindowTextOpaque(window, 16, 18, std::string(31, ' ').c_str(), kWindowColour, kWindowColour);
    WindowTextOpaque(window, 16, 18, first, kMessageColour, kWindowColour);
    WindowTextOpaque(window, 16, 36, kAnyKeyLine, kMessageColour, kWindowColour);
}

// Length of the longest prefix of text within limit bytes that does not end
// in the first half of a Chinese character.
std::size_t WholeCharacters(const std::string& text, std::size_t limit) {
    // The walk has to begin at the start, since a byte with the high bit set does not tell by
    // itself which half it is. With limit 148 and a two-byte character at offsets 147 and 148, the
    // result is 147.
    std::size_t i = 0;
    while (i < text.size()) {
        const bool pair = (static_cast<unsigned char>(text[i]) & 0x80) && i + 1 < text.size() &&
                          (static_cast<unsigned char>(text[i + 1]) & 0x80);
        const std::size_t next = i + (pair ? 2 : 1);
        if (next > limit) break;
        i = next;
    }
    return i;
}

// One body line of the file: up to a line feed or the end of the file, tabs
// as eight blanks, cut at 148 bytes (before a Chinese character that would
// not fit). False when the file ended in this line; after the end every
// line is empty.
bool ReadBodyLine(platform::TextFile& file, std::string& text) {
    text.clear();
    bool more = false;
    for (;;) {
        const int c = file.Get();
        if (c == platform::TextFile::kEnd || c == kEndMark) break;
        if (c == kLineFeed) {
            more = true;
            break;
        }
        // Bytes past the cut are read and dropped.
        if (text.size() > static_cast<std::size_t>(kPrintLineLimit)) continue;
        // The text may run past the limit here and is cut after the loop: a tab at 144 bytes makes
        // 152, cut back to 148. The excess also lets the cut see whether a character straddles the
        // limit.
        if (c == '\t') {
            text.append(kTabBlanks, ' ');
        } else {
            text += static_cast<char>(c);
        }
    }
    if (text.size() > static_cast<std::size_t>(kPrintLineLimit))
        text.resize(WholeCharacters(text, kPrintLineLimit));
    return more;
}

// Half of the free columns, never negative and at most 80. Width 148 with 44 used gives 52; text
// wider than the page gives 0.
int Blanks(int width, int used) { return std::min(std::max(width - used, 0) / 2, kMaxCentring); }

}  // namespace

// Stores the name, cut to 31 bytes, and the width; a null name becomes empty. The file is opened
// later by PrintFileOpen.
PrintJob::PrintJob(const char* name, int pageWidth)
    : fileName{}, width(static_cast<std::int16_t>(pageWidth)) {
    std::snprintf(fileName, sizeof fileName, "%s", name != nullptr ? name : "");
}

void PrinterPutChar(std::uint8_t byte) { platform::TheMachine().printer->PrintChar(byte); }

// Stops at the first NUL, which is why body lines, which may contain one, go through PutBodyLine.
void PrinterPutLine(PrintJob*, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) PrinterPutChar(static_cast<std::uint8_t>(*p));
    PrinterPutChar(kLineFeed);
}

namespace {
// A body line goes out whole, NUL bytes of the file included.
void PutBodyLine(const std::string& text) {
    for (const char c : text) PrinterPutChar(static_cast<std::uint8_t>(c));
    PrinterPutChar(kLineFeed);
}
}  // namespace

void PrinterLineFeed(PrintJob*) { PrinterPutChar(kLineFeed); }

void PrinterFormFeed(PrintJob*) { PrinterPutChar(kFormFeed); }

// Polls until the printer is ready or the user presses Esc. Status 0x90 returns 0 at once, 0x10 is
// asked again without a message, and 0xB0 shows the paper message and waits for a key.
int PrinterReady() {
    Window* window = WindowCreate(160, 180, 320, 90, kWindowColour, 0x81);
    for (;;) {
        const std::uint8_t s = PrinterStatus();
        if (s & kTimeOut) ShowPrinterMessage(window, "打印机超时错误, 请检查后按任一");
        // With the paper bit also set, this message gives way to the paper message below.
        if ((s & kIoError) && !(s & kOutOfPaper))
            ShowPrinterMessage(window, "打印机未联机, 请检查好后按任一");
        if ((s & kSelected) && s != 0x30 && s != 0xB0) {
            // Selected but busy: ask again at once.
            if (s == kSelected) continue;
            WindowDestroy(window);
            return 0;
        }
        if (s & kOutOfPaper) ShowPrinterMessage(window, "打印机缺纸, 请检查好后按任一");
        // The messages share one row, so the last one shown stays: 0x30 first shows the paper
        // message and then this one.
        if (s == 0x80 || s == 0x30) ShowPrinterMessage(window, "打印机未接好, 请检查好后按任一");
        Beep();
        // Any other key asks for the status again, with the window still in place.
        if (ReadKeyWithHelp(kPrinterHelpTopic) == kKeyEsc) {
            WindowDestroy(window);
            return 1;
        }
    }
}

int PrintFileOpen(PrintJob* job) {
    if (job->file.Open(job->fileName) != platform::TextOpenResult::kOpened) {
        ShowError(142);
        return 1;
    }
    return 0;
}

int PrintFileClose(PrintJob* job) {
    if (job->file.Close() != 0) {
        ShowError(143);
        return 1;
    }
    return 0;
}

int OrganizeName(char* buffer) {
    // Emptied before anything can fail, so the buffer is a valid string on every return.
    buffer[0] = '\0';
    TableHandle table = 0;
    RecordHandle record = 0;
    if (ShowError(TableOpen(TableName(kTableOrganize), &table, 0, 0)) != 0) return 1;
    int failed = 0;
    // Nested instead of returning, so that the table is closed on this path too.
    if (ShowError(RecordBufferOpen(table, &record)) != 0) {
        failed = 1;
    } else {
        // An empty ORGANIZE table prints an empty name without a message.
        if (RecordFirst(table) != 0 || ShowError(RecordGet(table, record)) != 0 ||
            ShowError(GetAlpha(record, 1, 128, buffer)) != 0) {
            buffer[0] = '\0';
            failed = 1;
        }
        if (ShowError(RecordBufferClose(record)) != 0) failed = 1;
    }
    if (ShowError(TableClose(table)) != 0) failed = 1;
    return failed;
}

// Each byte of text counts as two columns in either size; large selects only the control string. A
// 20-byte title on width 148 gets (148 - 40) / 2 = 54 blanks. The caller appends kPrinterNormal.
std::string CentredLine(const PrintJob* job, const char* text, int large) {
    const int length = static_cast<int>(std::strlen(text));
    std::string line(static_cast<std::size_t>(Blanks(job->width, 2 * length)), ' ');
    line += large != 0 ? kPrinterLargeOn : kPrinterMediumOn;
    line += text;
    return line;
}

// Sends four lines, two of them empty, the same height as the four line feeds that replace the
// footer in a plain report.
void PageFooter(PrintJob* job, int pageIndex) {
    // The clock is read again for each page.
    const platform::CivilDate today =
        platform::CivilFromDays(platform::DaysOfClock(platform::TheMachine().clock->Now()));
    PrinterLineFeed(job);
    char date[48];
    std::snprintf(date, sizeof date, "%d年%02d月%02d日", today.year, today.month, today.day);
    std::string line(static_cast<std::size_t>(Blanks(job->width, 44)), ' ');
    line += "制 表 时 间  ";
    line += date;
    line += "        制 表 人";
    PrinterPutLine(job, line.c_str());
    PrinterLineFeed(job);
    line.assign(static_cast<std::size_t>(std::max(job->width - 12, 0) / 2), ' ');
    line += "第   " + std::to_string(pageIndex + 1) + "   页";
    PrinterPutLine(job, line.c_str());
}

int PrintReport(PrintJob* job, int lastPage, const char* title, Window* progressWindow, int plain) {
    // Nothing is open yet, so Esc here can return directly; after PrintFileOpen the exits go
    // through cancel.
    if (PrinterReady() != 0) return 1;
    const std::string titleLine = CentredLine(job, title, 0) + kPrinterNormal;
    char name[128];
    // A name that cannot be read does not stop the print; the line then goes out without one. A
    // failed close also returns 1 and drops the name.
    if (OrganizeName(name) != 0) name[0] = '\0';
    const std::string organisationLine = CentredLine(job, name, 1) + kPrinterNormal;
    if (PrintFileOpen(job) != 0) return 1;
    const auto cancel = [job] {
        PrintFileClose(job);
        return 1;
    };
    std::string body;
    for (int page = 0; page <= lastPage; ++page) {
        WindowTextOpaque(progressWindow, 136, 54, "正在打印第   页", kMessageColour, kWindowColour);
        WindowTextOpaque(progressWindow, 224, 54, std::to_string(page + 1).c_str(), kProgressColour,
                         kWindowColour);
        WindowTextOpaque(progressWindow, 16, 72, "请按任一键继续... ", kProgressColour,
                         kWindowColour);
        // The key is not examined: Esc goes on like any other key, and cancelling is possible only
        // at a printer message.
        ReadKey();
        WindowTextOpaque(progressWindow, 16, 72, "请等待 ......     ", kMessageColour,
                         kWindowColour);
        if (plain == 0) {
            if (PrinterReady() != 0) return cancel();
            PrinterPutLine(job, organisationLine.c_str());
            PrinterPutLine(job, kPrinterRule);
            if (PrinterReady() != 0) return cancel();
            PrinterPutLine(job, titleLine.c_str());
        } else {
            for (int i = 0; i < 4; ++i) PrinterLineFeed(job);
        }
        int lines = 0;
        while (lines < kPageBodyLines) {
            // Asked before every line, so trouble in the middle of a page is noticed and can still
            // be cancelled.
            if (PrinterReady() != 0) return cancel();
            WindowTextOpaque(progressWindow, 144, 72, kBusyMark[lines % 4], kProgressColour,
                             kWindowColour);
            // The line in which the file ends is a body line, even empty,
            // and ends the page's body.
            const bool more = ReadBodyLine(job->file, body);
            PutBodyLine(body);
            ++lines;
            if (!more) break;
        }
        if (PrinterReady() != 0) return cancel();
        // Fills a short page so that the footer keeps its height: after 10 body lines, 33 line
        // feeds follow. Pages up to lastPage are printed even when the file has already ended.
        for (; lines < kPageBodyLines; ++lines) PrinterLineFeed(job);
        PrinterLineFeed(job);
        if (plain == 0) {
            PageFooter(job, page);
        } else {
            for (int i = 0; i < 4; ++i) PrinterLineFeed(job);
        }
        PrinterFormFeed(job);
    }
    return PrintFileClose(job);
}
