// The report viewer: a report file in the work area, 19 lines of 60 columns
// at a time, one highlighted current line, horizontal steps of 40 columns,
// the title at the top and "总计: " with the current record's number and the
// number of records at the top right.
//
// The file repeats its heading lines and a bottom border on every page of
// 19 lines; the current line skips them when it crosses a page boundary and
// the record number is computed from the line number and that layout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/TextFile.h"
#include "screen/Window.h"

struct ReportTable;

constexpr int kViewerRows = 19;
constexpr int kViewerColumns = 60;
constexpr int kViewerShiftStep = 40;
constexpr int kViewerMaxShift = 17;
constexpr int kViewerTitleLimit = 36;

// A text file with the start of every line. The index grows with the file
// (a report of 9999 rows has some 12,700 lines); only one block of the file
// is held in memory, and lines are read again from their offsets.
struct ReportFile {
    char name[36];
    platform::TextFile file;
    std::vector<std::uint64_t> lineStart;  // file offset of each line's first character
    std::int32_t lineCount = 0;            // entries in lineStart
    std::int16_t maxShift = 0;  // the length of the last data line in steps of 40 columns

    explicit ReportFile(const char* fileName);
    platform::TextOpenResult Open() { return file.Open(name); }
    // Reads the whole file once: lineStart[0] = 0 and the offset after every
    // newline; maxShift from the line before the last.
    void Index();
    // The text of line i: a TAB as 8 blanks, up to the
    // newline or the end of the file, padded with blanks to 720 columns
    // (cut there).
    std::string ReadLine(std::int32_t i);
};

struct ReportViewer {
    Window* window = nullptr;
    ReportFile* file = nullptr;
    std::uint8_t headingLines = 3;  // 3 with the report's own heading, 5 with the caller's
    std::int32_t top = 0;           // file line in the first text row
    std::int32_t previousTop = -1;
    std::int32_t lastLine = 0;  // the line before the final bottom border
    std::int32_t current = 0;   // the highlighted line
    std::int32_t previousCurrent = 0;
    std::uint8_t shift = 0;  // horizontal position in steps of 40 columns
    std::uint8_t previousShift = 0;
    std::int32_t totalRecords = 0;  // data rows in the file

    // The record number of the current line (0 when there are none).
    std::int32_t RecordNumber() const;
    // Redraws the total field and the rows (only the current and the
    // previously current line when top and shift stayed).
    void Draw();
    // One key of the viewer's key table; false for Esc.
    bool HandleKey(std::uint16_t key);
    // Sets lastLine, totalRecords, top and current from the file's index.
    void Start();
};

// Shows the report file in the work area until Esc. 0 when shown; 1 after
// ShowError (155 no such file, 142 cannot open, 145 title over 36 bytes,
// 140 no memory).
int ViewReport(const char* fileName, const char* title, int headingLines);
// The same on the report's first file and its title.
int ViewReport(const ReportTable* report, int headingLines);
