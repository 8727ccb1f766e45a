// Report tables: a result table written as a GB2312 box-drawn text table
// into the report files "REPORT_0.FIL" .. "REPORT_3.FIL", then shown in the
// report viewer or sent to the printer, and deleted again.
//
// Entry points for the query and statistics results:
//
//     ReportBrowse* report = new ReportBrowse (kTableTmpTable, queryName);
//     report->Browse ();       // or BrowseWithHeading (heading)
//     delete report;
//
//     ReportPrint* report = new ReportPrint (kTableTmpTable, queryName);
//     report->Print ();        // or PrintWithHeading (heading)
//     delete report;
//
// Each returns 0 when done and 1 when it failed or was cancelled (the error
// already shown). A heading is three lines of at most 720 characters stored
// kHeadingStride bytes apart (line k at heading + k * kHeadingStride, each
// NUL-terminated); their columns must stand where the table's own columns
// stand (ReportColumnWidth gives a field's column width).
//
// A result may have any number of rows: past 9999 only the number cells of
// the rows beyond widen (a byte a digit), so that every row before them,
// and every report of 9999 rows or fewer, stays as it always was.
//
// Report files exist only during one entry point: they are deleted on every
// path out of it, and by the destructor if anything is left.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "store/TableContext.h"

constexpr int kReportLineLimit = 720;  // characters of one report line
constexpr int kHeadingStride = 721;    // bytes from one heading line to the next
constexpr int kHeadingLines = 3;
constexpr int kReportFiles = 4;  // at most four sub-reports side by side
constexpr int kWideLine = 132;   // characters of a wide-carriage line
constexpr int kNormalLine = 80;

// The width in cells (bytes) of a field's column: an alpha field An takes
// max(8, n) rounded up to an even number, so that its rules end in whole
// "━"; every other type 10.
int ReportColumnWidth(const char* type);

// The text of a number cell: gcvt form with at most 10 significant digits,
// or with role letter 'A' and a value below 1 the percentage text; at most
// 10 characters (fewer digits when needed).
std::string ReportNumberText(double value, char role);

// The five kinds of line BuildLine makes.
enum ReportLineKind : int {
    kHeadingLineKind = 0,  // the first heading line of PrintWithHeading
    kTopBorder = 1,
    kHeaderRow = 2,
    kSeparator = 3,
    kDataRow = 4,
    kBottomBorder = 5,
};

struct ReportTable : TableContext {
    ReportTable(int registryIndex, const char* title);
    virtual ~ReportTable();
    ReportTable(const ReportTable&) = delete;
    ReportTable& operator=(const ReportTable&) = delete;

    // Slot 0 and 1: the layout of the screen or of the printer.
    virtual int WriteTable() = 0;
    virtual int WriteTableWithHeading(const char* heading) = 0;

    // The line of `kind` for the table's fields in order, without the
    // numbering column, into `line`; the data row from the current record.
    // 0, or 1 after an engine error was shown.
    int BuildLine(int kind);
    // Creates the report files (only REPORT_0.FIL unless the table is
    // split); 0, or 1 after ShowError (141).
    int OpenReportFiles();
    // Closes the report files and the table; 0, or 1 after ShowError (143).
    int CloseReportFiles();
    // Deletes the report files and clears filesOpen.
    void DeleteReportFiles();

    char ruleA[81];          // forty "━": the rules of the top and bottom borders
    char ruleB[81];          // forty "━": the rules of the separators
    char box[11][3];         // ┃ (first) ┃ ┏ ┳ ┓ ┣ ╋ ┫ ┗ ┻ ┛
    char numberPiece[4][7];  // "┏━━" "┃序号" "┣━━" "┗━━"
    char fileName[kReportFiles][36];
    std::FILE* file[kReportFiles];
    char title[80];                  // given at construction, cut at 79 bytes
    std::string line;                // the line being built (at most 720 characters)
    std::string part[kReportFiles];  // a line cut into its sub-report pieces
    std::int16_t lastPart;           // sub-reports - 1
    std::int16_t split[10];          // cut positions in the full line, lastPart of them
    std::int16_t isSplit;            // 1 when the table is cut into several sub-reports
    std::int16_t filesOpen;          // 1 while report files exist

    // Opens the table with the prefix lookup of the titles, unless open
    // (writing opens it; CloseReportFiles closes it).
    int OpenTable();

  protected:
    // Writes `text` and a newline (or no newline) to report file k; 1 after
    // ShowError (156) when the file cannot take it (the disk is full), and
    // for every later write.
    int WriteText(int k, const std::string& text, bool newline);
    // The number cell of data row n: "┃" and n padded to 6 bytes; past 9999
    // the cell is as wide as n needs, one byte a digit beyond the fourth.
    void NumberCell(long n, std::string& cell);
    // Opens the record buffer and goes to the first record; *empty when the
    // table has none (RecordGet reports 105).
    int StartRows(bool* empty);
    // Reads the current record: the number cell of data row n into cell,
    // its fields into line.
    int BuildDataRow(long n, std::string& cell);
    // The engine's record buffer on the table, open while the table is written.
    int recordOpen = 0;
    // A write to a report file failed (shown once, with 156).
    bool writeFailed = false;
};

struct ReportBrowse : ReportTable {
    ReportBrowse(int registryIndex, const char* title);

    // The whole table in the viewer, with its own heading (3 lines) or the
    // caller's (5 lines with the header row and separator).
    int Browse();
    int BrowseWithHeading(const char* heading);

    int WriteTable() override;
    int WriteTableWithHeading(const char* heading) override;

  private:
    int WriteRows(const char* heading);
    int WriteScreenHeading(const char* heading);
};

struct ReportPrint : ReportTable {
    ReportPrint(int registryIndex, const char* title);

    // The whole table on the printer, cut into sub-reports when wider than
    // a wide-carriage line.
    int Print();
    int PrintWithHeading(const char* heading);

    int WriteTable() override;
    int WriteTableWithHeading(const char* heading) override;

    // Sets width, lastPart, split and isSplit from the reference line (the
    // top border with its numbering piece, or the first heading line); 1
    // after ShowError (146) when more than four sub-reports would be needed.
    int ComputeSplit(const std::string& reference, int tableWidth);
    // Cuts the full line `full` of `kind` into part[0 .. lastPart]; a data
    // row whose number cell is wider than 6 bytes (rows past 9999) by
    // `wider` bytes is cut that much further on.
    void SplitLine(const std::string& full, int kind, int wider = 0);
    // Prints the sub-reports one after the other; 1 when cancelled.
    int PrintReportFiles();

    std::int16_t width = 0;      // the measured table width in bytes
    std::int32_t pageCount = 0;  // pages written - 1 (a page holds 19 or 20 rows of any number)

  private:
    int WriteRows(const char* heading);
    int WritePrinterHeading(const char* heading);
    int WriteSplit(const std::string& full, int kind, int wider = 0);
    int Run(const char* heading);
};
