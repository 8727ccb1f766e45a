// report_bench: the report of a 9,999-row result table written for the
// screen and for the printer and browsed from end to end, and a 50-page
// printout rendered by the virtual printer.
//
//   report_bench [PRINTOUT-PROGRAM]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ScriptKeys.h"
#include "TestMachine.h"
#include "report/ReportTable.h"
#include "report/ReportViewer.h"
#include "screen/Keyboard.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed seconds as a double. The clock is steady, so an adjustment of the system time cannot
// distort a figure.
double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Zero counts as success. Callers often join several steps with ||, which reduces their codes to 0
// or 1, so the number printed for such a chain is 1 and not the code of the step that failed.
bool Check(int result, const char* what) {
    if (result != 0) std::fprintf(stderr, "report_bench: %s failed (%d)\n", what, result);
    return result == 0;
}

// TMPTABLE as a query leaves it: goods, company, prices, a date, a count.
bool MakeTable(int rows) {
    const char* dictionary[] = {"FLDNAME", "FLDROLE", "CODETAB", "FORMULA", "CHNAME"};
    const char* dictionaryTypes[] = {"A24", "A1", "S", "A6", "A8"};
    TableHandle t;
    RecordHandle r;
    if (!Check(TableCreate("ENGCH", 5, dictionary, dictionaryTypes), "ENGCH")) return false;
    if (TableOpen("ENGCH", &t, 0, 0) != 0 || RecordBufferOpen(t, &r) != 0) return false;
    const char* names[] = {"GOODS", "COMPANY", "PRICE", "AMOUNT", "DAY", "QTY"};
    const char* types[] = {"A16", "A18", "$", "N", "D", "S"};
    for (const char* name : names) {
        // Only fields 1 and 5 are set below, so the buffer is emptied to keep FLDROLE, CODETAB and
        // FORMULA blank.
        RecordBufferEmpty(r);
        PutAlpha(r, 1, name);
        PutAlpha(r, 5, name);
        if (RecordAppend(t, r) != 0) return false;
    }
    RecordBufferClose(r);
    TableClose(t);
    if (!Check(TableCreate("TMPTABLE", 6, names, types), "TMPTABLE")) return false;
    if (TableOpen("TMPTABLE", &t, 0, 0) != 0 || RecordBufferOpen(t, &r) != 0) return false;
    for (int i = 0; i < rows; ++i) {
        std::int32_t date = 0;
        // The first argument runs from 1 to 12 and the second from 1 to 28, so each pair is a real
        // date in any month: row 13 gives month 2, day 14.
        DateEncode(1 + i % 12, 1 + i % 28, 1995, &date);
        PutAlpha(r, 1, ("goods " + std::to_string(i)).c_str());
        // There are 97 company names in rotation, so row 100 is "company 3" again, while the goods
        // names are all different.
        PutAlpha(r, 2, ("company " + std::to_string(i % 97)).c_str());
        PutDouble(r, 3, 12.5 + i);
        // Stays between 0.000 and 0.999: row 1234 gives 0.234.
        PutDouble(r, 4, (i % 1000) / 1000.0);
        PutDate(r, 5, date);
        // The remainder keeps the value within 16 bits, whose largest is 32767.
        PutShort(r, 6, static_cast<std::int16_t>(i % 30000));
        if (RecordAppend(t, r) != 0) return false;
    }
    RecordBufferClose(r);
    return TableClose(t) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    testing_support::TestMachine tm;
    if (EngineInit() != 0) return 1;
    // The report classes are given a registry slot, while MakeTable creates its tables by literal
    // name, so the two spellings must agree.
    std::snprintf(TableRegistry[kTableEngCh].name, kTableEntrySize, "ENGCH");
    std::snprintf(TableRegistry[kTableTmpTable].name, kTableEntrySize, "TMPTABLE");
    std::snprintf(TableRegistry[kTableOrganize].name, kTableEntrySize, "ORGANIZE");
    const int rows = 9999;
    if (!MakeTable(rows)) return 1;

    // The screen layout, written as Browse writes it.
    auto start = Clock::now();
    ReportBrowse browse(kTableTmpTable, "bench");
    // The || chain runs from left to right and stops at the first nonzero result, so nothing is
    // written unless the files opened.
    if (!Check(browse.OpenReportFiles() || browse.WriteTable() || browse.CloseReportFiles(),
               "screen report"))
        return 1;
    const double writeScreen = Seconds(start);
    // Opened at its end, so that tellg gives the size. This has to come before DeleteReportFiles,
    // and it stays outside the timed span.
    std::ifstream screenFile("REPORT_0.FIL", std::ios::binary | std::ios::ate);
    const long long screenBytes = static_cast<long long>(screenFile.tellg());

    // Browsing: open and index, 450 pages forward, the last row, 450 pages
    // back, the first row, a step right, Esc (the keystroke script holds
    // at most 1,023 keys).
    std::vector<KeyCode> keys(450, kKeyPgDn);
    keys.push_back(kKeyEnd);
    keys.insert(keys.end(), 450, kKeyPgUp);
    keys.insert(keys.end(), {kKeyHome, kKeyRight, kKeyEsc});
    testing_support::LoadScriptKeys(keys);
    start = Clock::now();
    if (!Check(ViewReport(&browse, 3), "viewer")) return 1;
    const double view = Seconds(start);
    browse.DeleteReportFiles();
    // Taken before the next script is loaded, so that the time per key is divided by the keys of
    // this run.
    const std::size_t keysRead = tm.keysRead.size();

    // The printer layout of the same table.
    start = Clock::now();
    ReportPrint print(kTableTmpTable, "bench");
    // BuildLine leaves the top border in print.line, which the split below needs both as text and
    // as a length.
    if (!Check(print.OpenTable() || print.BuildLine(kTopBorder), "print table")) return 1;
    const std::string top =
        "\xA9\xB3\xA9\xA5\xA9\xA5" + print.line;  // the numbering piece of the top border
    // The length passed is that of print.line alone, without the six bytes put in front of it in
    // top.
    if (!Check(print.ComputeSplit(top, static_cast<int>(print.line.size())) ||
                   print.OpenReportFiles() || print.WriteTable() || print.CloseReportFiles(),
               "printer report"))
        return 1;
    const double writePrinter = Seconds(start);
    // pageCount is treated as counting from zero, hence the added one; lastPart is handled
    // likewise in the figures below.
    const int printPages = print.pageCount + 1;
    print.DeleteReportFiles();

    // Browse as the query calls it: written, indexed, shown, Esc, deleted.
    testing_support::LoadScriptKeys({kKeyEsc});
    start = Clock::now();
    {
        // The inner block ends the object's life before the clock is read, so its destructor is
        // part of the measured time.
        ReportBrowse whole(kTableTmpTable, "bench");
        if (!Check(whole.Browse(), "Browse")) return 1;
    }
    const double wholeBrowse = Seconds(start);

    std::printf("report of %d rows, %d fields\n", rows, 6);
    std::printf("  Browse () to Esc         %8.1f ms  (write, index, first page, delete)\n",
                wholeBrowse * 1000);
    std::printf("  screen layout written    %8.1f ms  (%lld bytes)\n", writeScreen * 1000,
                screenBytes);
    std::printf("  browsed (%zu keys)       %8.1f ms  (%.3f ms a key, index included)\n", keysRead,
                view * 1000, view * 1000 / static_cast<double>(keysRead));
    std::printf("  printer layout written   %8.1f ms  (%d pages, %d sub-reports)\n",
                writePrinter * 1000, printPages, print.lastPart + 1);

    // A 50-page printout: 1,000 rows printed on the capturing printer.
    if (argc > 1) {
        // MakeTable creates both tables under fixed names, so the large pair is removed before the
        // smaller one is built.
        TableDelete("TMPTABLE");
        TableDelete("ENGCH");
        if (!MakeTable(1000)) return 1;
        {
            const char* names[] = {"ORGNAME"};
            const char* types[] = {"A60"};
            TableCreate("ORGANIZE", 1, names, types);
        }
        // Drops anything captured earlier, so that the saved stream and the page count cover this
        // printout alone.
        tm.printed.clear();
        // Print may read keys while it runs; sixty leaves ten to spare if it asks once for each of
        // fifty pages.
        std::vector<KeyCode> pageKeys(60, kKeyEnter);
        testing_support::LoadScriptKeys(pageKeys);
        ReportPrint fifty(kTableTmpTable, "bench");
        if (!Check(fifty.Print(), "print")) return 1;
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the renderer opens it.
        std::ofstream("LPT1.PRN", std::ios::binary)
            .write(reinterpret_cast<const char*>(tm.printed.data()),
                   static_cast<std::streamsize>(tm.printed.size()));
        std::size_t formFeeds = 0;
        // Each comparison adds 0 or 1. The form feeds serve as the number of pages, by which the
        // rendering time is divided.
        for (std::uint8_t b : tm.printed) formFeeds += b == 0x0C;
        // Only standard output is discarded, which keeps the renderer's messages out of the
        // figures; its errors still reach the terminal.
        const std::string command = std::string(argv[1]) + " LPT1.PRN OUT.pdf > /dev/null";
        start = Clock::now();
        if (!Check(std::system(command.c_str()), "printout")) return 1;
        const double pdf = Seconds(start);
        std::ifstream pdfFile("OUT.pdf", std::ios::binary | std::ios::ate);
        std::printf("printout of %zu pages (%zu bytes of printer stream)\n", formFeeds,
                    tm.printed.size());
        std::printf("  rendered to PDF          %8.1f ms  (%.1f ms a page, %lld bytes)\n",
                    pdf * 1000, pdf * 1000 / static_cast<double>(formFeeds),
                    static_cast<long long>(pdfFile.tellg()));
        // The whole command runs again and writes the PDF as well, so this time includes that work
        // and is not the cost of the PNG pages alone.
        const std::string withPng =
            std::string(argv[1]) + " LPT1.PRN OUT.pdf --png=pages > /dev/null";
        start = Clock::now();
        if (!Check(std::system(withPng.c_str()), "printout --png")) return 1;
        std::printf("  with PNG pages (100 dpi) %8.1f ms\n", Seconds(start) * 1000);
    }
    EngineExit();
    return 0;
}
