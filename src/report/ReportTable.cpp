/*
 * Lays a table out as a boxed text report, writes it to report files, and then shows it in the
 * viewer or prints it. BuildLine makes one line at a time from the table's fields, and the browse
 * and print layouts put the numbering column in front of it. Browsing uses a single file, while
 * printing may cut wide lines into sub-reports with a file each. The order matters: a print split
 * is fixed before its files are opened, and the files are closed before they are viewed or printed
 * and deleted after. A failed write is remembered, so later writes fail at once without a second
 * message.
 */
#include "report/ReportTable.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "report/Printer.h"
#include "report/ReportViewer.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "stats/PercentText.h"
#include "ui/Message.h"

namespace {

constexpr int kNumberColumnBytes = 6;  // "┃序号": the numbering column and its left side
constexpr int kNumberPrefixBytes = 8;  // the numbering column and the junction after it
constexpr int kRuleBytes = 80;
// The bottom border is not counted here: 18 lines and the border make the 19 of a viewer page. The
// printer's 43 below does include it.
constexpr int kScreenPageLines = 18;  // heading and data lines of a viewer page
constexpr int kPrinterPageLines = 43;
constexpr int kOwnHeadingScreenLines = 3;
constexpr int kCallerHeadingScreenLines = 5;
constexpr int kScreenHeadingViewer = 3;
constexpr int kCallerHeadingViewer = 5;
constexpr ErrorCode kEndOfTable = 101;
constexpr ErrorCode kTableEmpty = 105;
constexpr ErrorCode kCannotCreateText = 141;
constexpr ErrorCode kCannotCloseText = 143;
constexpr ErrorCode kTooManyItems = 146;
constexpr ErrorCode kTooManyRows = 156;  // the result cannot be written whole (the disk is full)

// Indexes of box[].
enum Box : int {
    kFirstSide,
    kSide,
    kTopLeft,
    kTopJunction,
    kTopRight,
    kLeftJunction,
    kCross,
    kRightJunction,
    kBottomLeft,
    kBottomJunction,
    kBottomRight,
};

const char kJunction[] = "\xA9\xD7";  // "┳" as the split scan looks for it

// Copies at most size - 1 bytes and ends them with a NUL; a null text gives an empty string. size
// must be at least 1. With size 6 and three two-byte characters, two are copied (4 bytes), because
// the third would need bytes 4 and 5 and leave no room for the NUL.
void CopyText(char* destination, std::size_t size, const char* text) {
    // Cut before a Chinese character that would not fit.
    std::size_t i = 0;
    if (text != nullptr) {
        while (text[i] != '\0') {
            const bool pair = (static_cast<unsigned char>(text[i]) & 0x80) && text[i + 1] != '\0';
            const std::size_t next = i + (pair ? 2 : 1);
            if (next >= size) break;
            i = next;
        }
        std::memcpy(destination, text, i);
    }
    destination[i] = '\0';
}

// The rule text is 80 bytes long, so wider columns take it in pieces: width 100 appends 80 bytes
// and then 20. Widths must be even, or a two-byte rule character would be cut in half.
void AppendRule(std::string& line, const char* rule, int width) {
    while (width > 0) {
        const int n = std::min(width, kRuleBytes);
        line.append(rule, static_cast<std::size_t>(n));
        width -= n;
    }
}

void AppendRightAligned(std::string& line, const std::string& text, int width) {
    const int length = static_cast<int>(text.size());
    if (length < width) line.append(static_cast<std::size_t>(width - length), ' ');
    line += text;
}

// An odd remainder goes to the right: "123" in width 10 gets 3 blanks before and 4 after. Text
// wider than the column is appended uncut.
void AppendCentred(std::string& line, const std::string& text, int width) {
    const int length = static_cast<int>(text.size());
    const int before = length < width ? (width - length) / 2 : 0;
    line.append(static_cast<std::size_t>(before), ' ');
    line += text;
    if (before + length < width)
        line.append(static_cast<std::size_t>(width - before - length), ' ');
}

std::string FormatG(double value, int digits) {
    char text[40];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

// The caller's heading is one buffer whose lines start kHeadingStride bytes apart, each ended by
// its own NUL.
const char* HeadingLine(const char* heading, int k) { return heading + k * kHeadingStride; }

}  // namespace

// Width of a column in bytes, without its side. Text columns are at least 8 and rounded up to
// even, so a field of 25 gives 26 and one of 5 gives 8; other types, and a null type, get 10. The
// even width keeps the two-byte box characters whole and at even offsets, which ComputeSplit
// relies on.
int ReportColumnWidth(const char* type) {
    if (type == nullptr || type[0] != 'A') return 10;
    int width = std::max(8, FieldWidth(type));
    return width + (width & 1);
}

std::string ReportNumberText(double value, char role) {
    if (value < 1 && role == 'A') {
        char percent[kPercentTextSize];
        return PercentText(value, percent);
    }
    // A text too long for the 10-cell column gets fewer significant digits.
    for (int digits = 10; digits > 1; --digits) {
        std::string text = FormatG(value, digits);
        if (text.size() <= 10) return text;
    }
    return FormatG(value, 1);
}

ReportTable::ReportTable(int registryIndex, const char* reportTitle)
    : TableContext{}, file{}, lastPart(0), split{}, isSplit(0), filesOpen(0) {
    TableContextInit(this, registryIndex);
    // Both rules must be empty strings before the loop, because strcat looks for the end of what
    // is already there.
    ruleA[0] = ruleB[0] = '\0';
    for (int i = 0; i < 40; ++i) {
        std::strcat(ruleA, "━");
        std::strcat(ruleB, "━");
    }
    const char* const pieces[11] = {"┃", "┃", "┏", "┳", "┓", "┣", "╋", "┫", "┗", "┻", "┛"};
    for (int i = 0; i < 11; ++i) CopyText(box[i], sizeof box[i], pieces[i]);
    const char* const numbers[4] = {"┏━━", "┃序号", "┣━━", "┗━━"};
    for (int i = 0; i < 4; ++i) CopyText(numberPiece[i], sizeof numberPiece[i], numbers[i]);
    for (int k = 0; k < kReportFiles; ++k)
        std::snprintf(fileName[k], sizeof fileName[k], "REPORT_%d.FIL", k);
    CopyText(title, sizeof title, reportTitle);
}

// Cleans up whatever a broken-off run left behind. The record buffer is closed before the table it
// belongs to.
ReportTable::~ReportTable() {
    if (filesOpen) DeleteReportFiles();
    if (recordOpen) RecordBufferClose(record);
    if (isOpen) TableContextClose(this);
}

int ReportTable::OpenTable() {
    // Run opens the table to measure it and WriteRows asks again; the second call finds it open
    // and does nothing.
    if (isOpen) return 0;
    return TableContextOpenByPrefix(this);
}

// Leaves in line one report line without its numbering column: each field adds its left side or
// junction and its cell, and the closing piece follows the loop. Callers must use or copy line
// before the next call, which clears it. A data row reads from the record buffer, so the record
// must have been fetched; border and title lines need just the field list.
int ReportTable::BuildLine(int kind) {
    line.clear();
    for (int i = 0; i < fieldCount; ++i) {
        const FieldInfo& field = fields[i];
        const int width = ReportColumnWidth(field.type);
        switch (kind) {
            case kTopBorder:
                line += box[kTopJunction];
                AppendRule(line, ruleA, width);
                // Border cells are finished here, so the loop goes straight to the next field and
                // skips the text part below.
                continue;
            case kSeparator:
                line += box[kCross];
                AppendRule(line, ruleB, width);
                continue;
            case kBottomBorder:
                line += box[kBottomJunction];
                AppendRule(line, ruleA, width);
                continue;
            default:
                break;
        }
        line += box[kSide];
        const int fieldNumber = i + 1;
        const char type = field.type[0];
        std::string text;
        if (kind == kHeaderRow) {
            text = field.title;
        } else if (type == 'A') {
            char value[128];
            if (ShowError(GetAlpha(record, fieldNumber, sizeof value, value)) != 0) return 1;
            text = value;
            // A value longer than its column (a field over 127 bytes) is cut
            // at the column, never inside a Chinese character.
            if (static_cast<int>(text.size()) > width) {
                // This is reached only when the text, at most 127 bytes, is longer than width, so
                // width + 1 is within the buffer.
                char cut[130];
                CopyText(cut, static_cast<std::size_t>(width) + 1, value);
                text = cut;
            }
        } else if (int blank = 0; ShowError(FieldIsBlank(record, fieldNumber, &blank)) != 0) {
            return 1;
        } else if (blank) {
            // A blank value has no number or day to show (read as one it
            // would be 0): its cell stays empty.
        } else if (type == 'N' || type == '$') {
            double value = 0;
            if (ShowError(GetDouble(record, fieldNumber, &value)) != 0) return 1;
            text = ReportNumberText(value, field.role);
        } else if (type == 'S') {
            std::int16_t value = 0;
            if (ShowError(GetShort(record, fieldNumber, &value)) != 0) return 1;
            text = std::to_string(value);
        } else if (type == 'D') {
            std::int32_t date = 0;
            int month = 0, day = 0, year = 0;
            if (ShowError(GetDate(record, fieldNumber, &date)) != 0 ||
                ShowError(DateDecode(date, &month, &day, &year)) != 0) {
                return 1;
            }
            text = std::to_string(year) + "." + std::to_string(month) + "." + std::to_string(day);
        }
        // Goes by the field's type and not by the kind of line, so the title of a short field is
        // centred like its values.
        if (type == 'S') {
            AppendCentred(line, text, width);
        } else {
            AppendRightAligned(line, text, width);
        }
    }
    switch (kind) {
        case kTopBorder:
            line += box[kTopRight];
            break;
        case kSeparator:
            line += box[kRightJunction];
            break;
        case kBottomBorder:
            line += box[kBottomRight];
            break;
        default:
            line += box[kSide];
            break;
    }
    return 0;
}

// Builds the row's numbering cell, padded to 6 bytes. The side takes 2, so numbers up to 9999 fit;
// 10000 makes the cell 7 bytes, and the whole row moves one byte to the right. SplitLine is told
// of that shift.
void ReportTable::NumberCell(long n, std::string& cell) {
    cell = box[kFirstSide];
    cell += std::to_string(n);
    if (cell.size() < kNumberColumnBytes) cell.resize(kNumberColumnBytes, ' ');
}

// Opens the record buffer and stands on the first record. An empty table is a success with *empty
// set, so the caller can still close the box with its bottom border.
int ReportTable::StartRows(bool* empty) {
    *empty = false;
    if (ShowError(RecordBufferOpen(table, &record)) != 0) return 1;
    recordOpen = 1;
    // This read is made just to recognise an empty table. Its data is not used, since BuildDataRow
    // fetches the record again.
    if (RecordGet(table, record) == kTableEmpty) {
        *empty = true;
        return 0;
    }
    return ShowError(RecordFirst(table)) != 0 ? 1 : 0;
}

// Fetches the current record, then puts its numbering cell in cell and the rest in line. Moving on
// is left to the caller.
int ReportTable::BuildDataRow(long n, std::string& cell) {
    if (ShowError(RecordGet(table, record)) != 0) return 1;
    NumberCell(n, cell);
    return BuildLine(kDataRow);
}

int ReportTable::OpenReportFiles() {
    const int count = isSplit ? lastPart + 1 : 1;
    // Set before the first file is created, so that a failure halfway still lets DeleteReportFiles
    // remove what was made.
    filesOpen = 1;
    for (int k = 0; k < count; ++k) {
        std::remove(fileName[k]);
        file[k] = std::fopen(fileName[k], "w");
        if (file[k] == nullptr) {
            ShowError(kCannotCreateText);
            return 1;
        }
    }
    return 0;
}

// Once a write has failed, each further call returns 1 without writing or showing anything. That
// is why the heading code can ignore some results: the next checked write reports the failure.
int ReportTable::WriteText(int k, const std::string& text, bool newline) {
    if (file[k] == nullptr || writeFailed) return 1;
    const bool written = std::fwrite(text.data(), 1, text.size(), file[k]) == text.size() &&
                         (!newline || std::fputc('\n', file[k]) != EOF);
    if (!written) {
        writeFailed = true;
        ShowError(kTooManyRows);
        return 1;
    }
    return 0;
}

// Closes the files, the record buffer and the table. Browse and Run call it once to check the
// result and again on their common way out; files and buffer already closed are skipped by their
// null handle and cleared flag.
int ReportTable::CloseReportFiles() {
    int failed = 0;
    for (int k = 0; k < kReportFiles; ++k) {
        if (file[k] == nullptr) continue;
        // The last bytes go to the disk when the file is closed: a full
        // disk then is a report that cannot be written, as during the rows.
        const bool hadError = std::ferror(file[k]) != 0;
        // errno is cleared first so that the value tested after fclose comes from this close and
        // not from an earlier call.
        errno = 0;
        const bool closed = std::fclose(file[k]) == 0;
        file[k] = nullptr;
        if (!closed && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG) && !writeFailed) {
            writeFailed = true;
            ShowError(kTooManyRows);
        }
        if (!closed || hadError) failed = 1;
    }
    // The general message is left out when the full-disk one has been shown already.
    if (failed && !writeFailed) ShowError(kCannotCloseText);
    if (recordOpen) {
        if (ShowError(RecordBufferClose(record)) != 0) failed = 1;
        recordOpen = 0;
    }
    if (TableContextClose(this) != 0) failed = 1;
    return failed;
}

// An open file is closed before its name is removed. The names of all possible parts are tried,
// also those this report did not use, for which remove simply fails.
void ReportTable::DeleteReportFiles() {
    for (int k = 0; k < kReportFiles; ++k) {
        if (file[k] != nullptr) {
            std::fclose(file[k]);
            file[k] = nullptr;
        }
    }
    if (filesOpen) {
        for (int k = 0; k < kReportFiles; ++k) std::remove(fileName[k]);
    }
    filesOpen = 0;
}

// ---------------------------------------------------------------------------
// The screen layout: pages of 19 lines, the viewer's page.

ReportBrowse::ReportBrowse(int registryIndex, const char* reportTitle)
    : ReportTable(registryIndex, reportTitle) {}

// Writes the lines that open each screen page. The caller's heading replaces the top border alone;
// titles and separator follow in both cases, which makes 3 lines without a caller's heading and 5
// with one.
int ReportBrowse::WriteScreenHeading(const char* heading) {
    if (heading != nullptr) {
        for (int k = 0; k < kHeadingLines; ++k) WriteText(0, HeadingLine(heading, k), true);
    } else {
        if (BuildLine(kTopBorder) != 0) return 1;
        WriteText(0, numberPiece[0] + line, true);
    }
    if (BuildLine(kHeaderRow) != 0) return 1;
    WriteText(0, numberPiece[1] + line, true);
    if (BuildLine(kSeparator) != 0) return 1;
    return WriteText(0, numberPiece[2] + line, true);
}

int ReportBrowse::WriteRows(const char* heading) {
    if (OpenTable() != 0) return 1;
    // Every line of the table is as long as its top border.
    if (BuildLine(kTopBorder) != 0) return 1;
    if (static_cast<int>(line.size()) + kNumberColumnBytes > kReportLineLimit) {
        ShowError(kTooManyItems);
        return 1;
    }
    const int headingCount =
        heading != nullptr ? kCallerHeadingScreenLines : kOwnHeadingScreenLines;
    if (WriteScreenHeading(heading) != 0) return 1;
    if (BuildLine(kBottomBorder) != 0) return 1;
    // Kept as a copy because BuildLine overwrites line with each row, while this border is needed
    // at the end of each page.
    const std::string bottom = numberPiece[3] + line;
    // Counts the lines on the current page. It starts at 3 and reaches 18 after 15 rows; with a
    // caller's heading it starts at 5 and gets there after 13.
    int counter = headingCount;

    bool empty = false;
    if (StartRows(&empty) != 0) return 1;
    if (empty) return WriteText(0, bottom, false);
    std::string cell;
    for (long n = 1;; ++n) {
        if (BuildDataRow(n, cell) != 0) return 1;
        if (WriteText(0, cell + line, true) != 0) return 1;
        ++counter;
        // The move comes before the page test, so a table that ends exactly on a full page gets
        // its closing border and no further page with just a heading.
        const ErrorCode next = RecordNext(table);
        if (next == kEndOfTable) break;
        if (ShowError(next) != 0) return 1;
        // A full page ends in its bottom border; the next repeats the heading.
        if (counter % kScreenPageLines == 0) {
            if (WriteText(0, bottom, true) != 0) return 1;
            if (WriteScreenHeading(heading) != 0) return 1;
            counter = headingCount;
        }
    }
    // The file's last line has no newline: the viewer's last line index
    // stands just before it.
    return WriteText(0, bottom, false);
}

int ReportBrowse::WriteTable() { return WriteRows(nullptr); }

int ReportBrowse::WriteTableWithHeading(const char* heading) { return WriteRows(heading); }

// The file must be closed before the viewer starts, since buffered text reaches it only then. Any
// failing step skips the viewer, and the cleanup below runs in either case.
int ReportBrowse::Browse() {
    int result = 1;
    if (OpenReportFiles() == 0 && WriteTable() == 0 && CloseReportFiles() == 0)
        result = ViewReport(this, kScreenHeadingViewer);
    CloseReportFiles();
    DeleteReportFiles();
    return result;
}

int ReportBrowse::BrowseWithHeading(const char* heading) {
    int result = 1;
    if (OpenReportFiles() == 0 && WriteTableWithHeading(heading) == 0 && CloseReportFiles() == 0)
        result = ViewReport(this, kCallerHeadingViewer);
    CloseReportFiles();
    DeleteReportFiles();
    return result;
}

// ---------------------------------------------------------------------------
// The printer layout: pages of 43 lines, cut into sub-reports side by side.

ReportPrint::ReportPrint(int registryIndex, const char* reportTitle)
    : ReportTable(registryIndex, reportTitle) {}

// Chooses the byte positions where printed lines are cut, by scanning the top border for the
// junctions between columns. It fills split, lastPart and isSplit, which OpenReportFiles and
// SplitLine depend on. A table no wider than kWideLine stays in one piece. Returns 1, with a
// message, when more parts are needed than there are files.
int ReportPrint::ComputeSplit(const std::string& reference, int tableWidth) {
    width = static_cast<std::int16_t>(tableWidth);
    lastPart = 0;
    isSplit = 0;
    std::fill(std::begin(split), std::end(split), std::int16_t{0});
    if (tableWidth <= kWideLine) return 0;

    int lastJunction = 0, previousCut = 0, limit = kWideLine, cuts = 0;
    // A junction fits if it lies before the current limit, with 2 bytes kept for the closing side,
    // and less than kWideLine after the last cut.
    const auto fits = [&](int p) { return p < limit - 2 && p - previousCut < kWideLine; };
    const auto cut = [&](int p) {
        // Cuts beyond the array are counted but not stored, so the check after the loop can still
        // refuse the table.
        if (cuts < static_cast<int>(std::size(split))) split[cuts] = static_cast<std::int16_t>(p);
        ++cuts;
        previousCut = p;
        limit += kWideLine;
    };
    // Steps by 2 because the border consists of two-byte characters. Looking at each byte could
    // match the second half of one and the first half of the next.
    for (int p = 0; p + 1 < static_cast<int>(reference.size()) && p < tableWidth; p += 2) {
        if (reference.compare(static_cast<std::size_t>(p), 2, kJunction) != 0) continue;
        if (!fits(p)) {
            // The piece ends at the last junction that fits in it; when none
            // does since the last cut, a column wider than the carriage ends
            // at this one.
            const int at = lastJunction > previousCut ? lastJunction : p;
            cut(at);
            // Cutting at the previous junction may not be enough: if the column between it and p
            // is too wide by itself, p must become a cut as well.
            if (at != p && !fits(p)) cut(p);
        }
        lastJunction = p;
    }
    if (cuts > kReportFiles - 1) {
        ShowError(kTooManyItems);
        return 1;
    }
    lastPart = static_cast<std::int16_t>(cuts);
    isSplit = cuts > 0 ? 1 : 0;
    return 0;
}

// Cuts one full line into the pieces for the sub-reports, left in part. Each piece after the first
// starts with a copy of the numbering column, so rows can be matched across sheets, and each but
// the last gets a closing character that suits the kind of line. The last keeps the line's own
// end.
void ReportPrint::SplitLine(const std::string& full, int kind, int wider) {
    for (std::string& piece : part) piece.clear();
    if (!isSplit) {
        part[0] = full;
        return;
    }
    const char* end = kind == kTopBorder                       ? box[kTopRight]
                      : kind == kHeaderRow || kind == kDataRow ? box[kSide]
                      : kind == kSeparator                     ? box[kRightJunction]
                                                               : box[kBottomRight];
    // Both ends are held within the line, so a caller's heading shorter than the table gives an
    // empty piece instead of an exception from substr.
    const auto from = [&full](int begin, int stop) {
        const std::size_t b = std::min(static_cast<std::size_t>(std::max(begin, 0)), full.size());
        const std::size_t e = std::min(static_cast<std::size_t>(std::max(stop, 0)), full.size());
        return e > b ? full.substr(b, e - b) : std::string();
    };
    // The split positions were measured on the border, so a row with a longer number is cut later
    // by the same amount. Row 10000 has wider = 1: a cut at 90 falls at 91, and the prefix takes 9
    // bytes instead of 8.
    const auto cut = [this, wider](int k) { return split[k] + wider; };
    part[0] = from(0, cut(0)) + end;
    const std::string prefix = part[0].substr(0, static_cast<std::size_t>(kNumberPrefixBytes + wider));
    // The + 2 steps over the junction at the cut. The piece before it gets the closing character
    // in its place, and this piece has the one at the end of the prefix.
    for (int k = 1; k < lastPart; ++k) part[k] = prefix + from(cut(k - 1) + 2, cut(k)) + end;
    part[lastPart] = prefix + from(cut(lastPart - 1) + 2, static_cast<int>(full.size()));
}

int ReportPrint::WriteSplit(const std::string& full, int kind, int wider) {
    SplitLine(full, kind, wider);
    for (int k = 0; k <= (isSplit ? lastPart : 0); ++k) {
        if (WriteText(k, part[k], true) != 0) return 1;
    }
    return 0;
}

// No separator is written after the titles, because WriteRows puts one in front of each data row.
// That makes 2 lines, or 4 with the caller's heading.
int ReportPrint::WritePrinterHeading(const char* heading) {
    if (heading != nullptr) {
        // The caller's three lines: a top border, a text row and a separator.
        WriteSplit(HeadingLine(heading, 0), kTopBorder);
        WriteSplit(HeadingLine(heading, 1), kHeaderRow);
        WriteSplit(HeadingLine(heading, 2), kSeparator);
    } else {
        if (BuildLine(kTopBorder) != 0) return 1;
        WriteSplit(numberPiece[0] + line, kTopBorder);
    }
    if (BuildLine(kHeaderRow) != 0) return 1;
    WriteSplit(numberPiece[1] + line, kHeaderRow);
    return 0;
}

int ReportPrint::WriteRows(const char* heading) {
    if (OpenTable() != 0) return 1;
    // One more than the heading lines written, to allow for the page's bottom border.
    const int headingCount = heading != nullptr ? 5 : 3;
    if (WritePrinterHeading(heading) != 0) return 1;
    if (BuildLine(kSeparator) != 0) return 1;
    const std::string separator = numberPiece[2] + line;
    if (BuildLine(kBottomBorder) != 0) return 1;
    const std::string bottom = numberPiece[3] + line;
    int counter = headingCount;
    // Counts finished pages before the current one, so at the end it is the index of the last
    // page, from 0, as PrintReport expects it.
    pageCount = 0;

    bool empty = false;
    if (StartRows(&empty) != 0) return 1;
    if (empty) return WriteSplit(bottom, kBottomBorder);
    std::string cell;
    for (long n = 1;; ++n) {
        if (BuildDataRow(n, cell) != 0) return 1;
        if (WriteSplit(separator, kSeparator) != 0 ||
            WriteSplit(cell + line, kDataRow, static_cast<int>(cell.size()) - kNumberColumnBytes) != 0)
            return 1;
        counter += 2;
        const ErrorCode next = RecordNext(table);
        if (next == kEndOfTable) break;
        if (ShowError(next) != 0) return 1;
        // Each row adds 2 lines to an odd start, so 43 is met exactly: 3 + 20 rows × 2, or 5 + 19
        // × 2 with a caller's heading. The printed page then has 43 lines with its bottom border,
        // and no other page mark is written.
        if (counter % kPrinterPageLines == 0) {
            if (WriteSplit(bottom, kBottomBorder) != 0) return 1;
            ++pageCount;
            if (WritePrinterHeading(heading) != 0) return 1;
            counter = headingCount;
        }
    }
    return WriteSplit(bottom, kBottomBorder);
}

int ReportPrint::WriteTable() { return WriteRows(nullptr); }

int ReportPrint::WriteTableWithHeading(const char* heading) { return WriteRows(heading); }

// The whole print, from measuring to deleting the files. The table is opened first because the
// border needs its fields. The split has to be known before OpenReportFiles, which creates one
// file for each part, and printing starts only when writing and closing both succeeded.
int ReportPrint::Run(const char* heading) {
    int result = 1;
    if (OpenTable() == 0 && BuildLine(kTopBorder) == 0) {
        const std::string reference =
            heading != nullptr ? std::string(HeadingLine(heading, 0)) : numberPiece[0] + line;
        const int tableWidth =
            heading != nullptr ? static_cast<int>(reference.size()) : static_cast<int>(line.size());
        if (static_cast<int>(line.size()) + kNumberColumnBytes > kReportLineLimit ||
            static_cast<int>(reference.size()) > kReportLineLimit) {
            ShowError(kTooManyItems);
        } else if (ComputeSplit(reference, tableWidth) == 0 && OpenReportFiles() == 0) {
            const int written = heading != nullptr ? WriteTableWithHeading(heading) : WriteTable();
            if (written == 0 && CloseReportFiles() == 0) result = PrintReportFiles();
        }
    }
    CloseReportFiles();
    DeleteReportFiles();
    return result;
}

int ReportPrint::Print() { return Run(nullptr); }

int ReportPrint::PrintWithHeading(const char* heading) { return Run(heading); }

// Prints the closed report files one after another. Returns 0 when all were printed, otherwise the
// first result of PrintReport that is not 0, which also ends the loop.
int ReportPrint::PrintReportFiles() {
    if (width > kNormalLine) {
        Window* prompt = WindowCreate(160, 90, 256, 72, 7, 0x81);
        WindowOpen(prompt);
        WindowText(prompt, 16, 18, "请使用宽行打印纸", 12);
        WindowText(prompt, 16, 36, "请按任一键继续...", 12);
        // Waits so that the paper can be changed before the first line goes out.
        ReadKey();
        WindowDestroy(prompt);
    }
    Window* status = WindowCreate(160, 90, 288, 108, 7, 0x81);
    const int parts = isSplit ? lastPart + 1 : 1;
    int result = 0;
    for (int k = 0; k < parts && result == 0; ++k) {
        // The window is opened and closed anew for each part, since the text shows the part's
        // number and PrintReport needs an open window.
        WindowOpen(status);
        if (parts > 1) {
            WindowText(status, 16, 0, "表格较宽，系统已进行自动分割", 12);
            WindowText(status, 16, 18, "共分割为 ", 12);
            WindowText(status, 88, 18, std::to_string(parts).c_str(), 9);
            WindowText(status, 104, 18, "个报表", 12);
            WindowText(status, 16, 36, "正在打印第", 12);
            WindowText(status, 104, 36, std::to_string(k + 1).c_str(), 9);
            WindowText(status, 120, 36, "个表 ", 12);
        }
        WindowText(status, 16, 54, "该报表共   页, ", 12);
        WindowText(status, 88, 54, std::to_string(pageCount + 1).c_str(), 9);
        // The width is used for centring, so it is held to the carriage: a sub-report is no wider
        // than that even when the whole table is.
        PrintJob* job = new PrintJob(fileName[k], std::min<int>(width, kWideLine));
        // Sub-reports after the first print without page header and footer.
        // Esc at a printer message ends the whole print, not just this part.
        result = PrintReport(job, pageCount, title, status, k);
        delete job;
        WindowClose(status);
    }
    WindowDestroy(status);
    return result;
}
