// The virtual printer on a real printout: a report table of two pages
// printed by the system, rendered as PDF and PNG, read back with the PDF
// tools and checked on pixels.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "PrintStream.h"
#include "ReportFixture.h"
#include "report/ReportTable.h"
#include "screen/Keyboard.h"

namespace {

using report_test::ReportTest;
using report_test::Row;

// Output of a command (its standard output), and its exit status.
std::string RunCommand(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        *status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    *status = pclose(pipe);
    return out;
}

// The page count pdfinfo tells.
int Pages(const std::string& info) {
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The words of `pdftotext -bbox` put back on their printer columns (ASCII
// one column, any other character two), a line for each baseline.
std::string TextOnColumns(const std::string& bbox, double left) {
    struct Word {
        double x, y;
        std::string text;
    };
    std::vector<Word> words;
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="[0-9.]+" xMax="[0-9.]+" yMax="([0-9.]+)">([^<]*)</word>)re");
    double pageOffset = 0, lastY = 0;
    for (auto it = std::sregex_iterator(bbox.begin(), bbox.end(), word);
         it != std::sregex_iterator(); ++it) {
        const double y = std::stod((*it)[2]);
        // A new page starts above the last word of the page before.
        if (y + 200 < lastY) pageOffset += 1000;
        lastY = y;
        words.push_back({std::stod((*it)[1]), std::round(y) + pageOffset, (*it)[3]});
    }
    std::stable_sort(words.begin(), words.end(), [](const Word& a, const Word& b) {
        return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    std::string text;
    double lineY = -1;
    int column = 0;
    for (const Word& w : words) {
        if (w.y != lineY) {
            text += "\n";
            lineY = w.y;
            column = 0;
        }
        const int at = static_cast<int>(std::lround((w.x - left) / 7.2));
        if (at > column) text.append(static_cast<std::size_t>(at - column), ' ');
        column = std::max(at, column);
        text += w.text;
        for (const char c : w.text) {
            const unsigned char u = static_cast<unsigned char>(c);
            if (u < 0x80) {
                ++column;
            } else if (u >= 0xC0) {
                column += 2;
            }
        }
    }
    return text + "\n";
}

// UTF-8 of a GB2312 text (the test's literals are GB2312).
std::string Utf8(const std::string& gb2312) { return testing_support::GbToUtf8(gb2312); }

class PrintoutToolTest : public ReportTest {
  protected:
    // A table of 25 records with Chinese titles, printed: two pages.
    void PrintReport() {
        Organisation("瀚舟商贸有限公司");
        Dictionary({{"GOODS", "", "商品名称"}, {"PRICE", "", "价格"}, {"DAY", "", "日期"}});
        std::vector<Row> rows;
        for (int i = 1; i <= 25; ++i)
            rows.push_back({"货" + std::to_string(i), std::to_string(i * 1.5), "1995.3.7"});
        Table({"GOODS", "PRICE", "DAY"}, {"A12", "$", "D"}, rows);
        testing_support::LoadScriptKeys({kKeyEnter, kKeyEnter});
        ReportPrint report(kTableTmpTable, "商品价格表");
        ASSERT_EQ(0, report.Print());
        ASSERT_TRUE(errors.empty());
        std::ofstream out("LPT1.PRN", std::ios::binary);
        out.write(reinterpret_cast<const char*>(tm.printed.data()),
                  static_cast<std::streamsize>(tm.printed.size()));
    }
};

TEST_F(PrintoutToolTest, TwoPagesOfSearchableTextWithAJoinedFrame) {
    PrintReport();
    int status = 0;
    const std::string said =
        RunCommand(std::string(PRINTOUT_PROGRAM) + " LPT1.PRN OUT.pdf --png=pages 2>&1", &status);
    ASSERT_EQ(0, status) << said;

    const std::string info = RunCommand("pdfinfo OUT.pdf", &status);
    ASSERT_EQ(0, status);
    EXPECT_EQ(2, Pages(info)) << info;

    // The text with its words on their printer columns.
    const std::string words = RunCommand("pdftotext -bbox OUT.pdf -", &status);
    ASSERT_EQ(0, status);
    const std::string text = TextOnColumns(words, printout::PaperFor(printout::Page{}).left);
    for (const char* wanted : {"瀚舟商贸有限公司", "商品价格表", "序号", "商品名称", "价格", "日期",
                               "货25", "37.5", "1995.3.7", "第   1   页", "第   2   页",
                               "制 表 时 间  1995年06月15日        制 表 人"}) {
        EXPECT_NE(std::string::npos, text.find(Utf8(wanted))) << Utf8(wanted) << " in\n" << text;
    }
    // The footer stands where the page layout puts it: centred in the
    // table's width of 40 columns.
    EXPECT_NE(std::string::npos,
              text.find("\n" + std::string(14, ' ') + Utf8("第   2   页") + "\n"))
        << text;

    // The frame of page 1 on pixels: the left side of the table from its
    // top border to its bottom border, and the top border from corner to
    // corner, without a gap.
    cairo_surface_t* png = cairo_image_surface_create_from_png("pages/page-001.png");
    ASSERT_EQ(CAIRO_STATUS_SUCCESS, cairo_surface_status(png));
    cairo_surface_flush(png);
    const int width = cairo_image_surface_get_width(png),
              height = cairo_image_surface_get_height(png);
    const int stride = cairo_image_surface_get_stride(png);
    const unsigned char* data = cairo_image_surface_get_data(png);
    // Darkest of the pixel and its neighbours across the line (dx, dy one
    // step across it), so that a gap along the line shows.
    const auto dark = [&](int x, int y, int dx, int dy) {
        int best = 255;
        for (int k = -1; k <= 1; ++k) {
            const int px = x + k * dx, py = y + k * dy;
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            const unsigned char* p = data + py * stride + px * 4;
            best = std::min(best, (p[0] + p[1] + p[2]) / 3);
        }
        return best < 100;
    };

    const printout::Document document = printout::Parse(tm.printed.data(), tm.printed.size());
    ASSERT_EQ(2u, document.pages.size());
    const printout::Page& page = document.pages[0];
    const printout::Paper paper = printout::PaperFor(page);
    const std::vector<double> tops = printout::LineTops(page);
    int topLine = -1, bottomLine = -1;
    for (std::size_t i = 0; i < page.lines.size(); ++i) {
        if (page.lines[i].glyphs.empty()) continue;
        if (page.lines[i].glyphs[0].code == U'┏' && topLine < 0) topLine = static_cast<int>(i);
        if (page.lines[i].glyphs[0].code == U'┗') bottomLine = static_cast<int>(i);
    }
    ASSERT_GE(topLine, 0);
    ASSERT_GT(bottomLine, topLine + 40);
    const printout::Line& top = page.lines[static_cast<std::size_t>(topLine)];
    const double scale = 100.0 / 72;
    const auto cx = [&](const printout::Glyph& g) {
        return (paper.left + (g.column + g.columns / 2.0) * printout::kColumnWidth) * scale;
    };
    const auto cy = [&](int line) {
        return (tops[static_cast<std::size_t>(line)] +
                printout::LineHeight(page.lines[static_cast<std::size_t>(line)]) / 2) *
               scale;
    };
    const int leftX = static_cast<int>(cx(top.glyphs.front()));
    int gaps = 0;
    for (int y = static_cast<int>(cy(topLine)); y <= static_cast<int>(cy(bottomLine)); ++y)
        gaps += !dark(leftX, y, 1, 0);
    EXPECT_EQ(0, gaps) << "left side at x " << leftX;
    const int topY = static_cast<int>(cy(topLine));
    gaps = 0;
    for (int x = leftX; x <= static_cast<int>(cx(top.glyphs.back())); ++x)
        gaps += !dark(x, topY, 0, 1);
    EXPECT_EQ(0, gaps) << "top border at y " << topY;
    // Between the frame's lines the paper is white.
    const unsigned char* inside = data + (topY + 5) * stride + (leftX + 5) * 4;
    EXPECT_GT(inside[0], 200);
    cairo_surface_destroy(png);
}

// Whatever the bytes, the tool writes a PDF: bytes that are no GB2312 and an
// empty printout.
TEST_F(PrintoutToolTest, AnyBytesGiveAPdf) {
    tm.WriteFile("BAD.PRN", std::string("\x01\x80\xA6\xBC\xFF\x60\x40\n\f\f", 10));
    tm.WriteFile("EMPTY.PRN", std::string());
    int status = 0;
    for (const char* name : {"BAD.PRN", "EMPTY.PRN"}) {
        SCOPED_TRACE(name);
        const std::string said =
            RunCommand(std::string(PRINTOUT_PROGRAM) + " " + name + " OUT.pdf 2>&1", &status);
        ASSERT_EQ(0, status) << said;
        const std::string info = RunCommand("pdfinfo OUT.pdf", &status);
        EXPECT_EQ(0, status);
        EXPECT_EQ(name == std::string("BAD.PRN") ? 2 : 1, Pages(info)) << info;
    }
    RunCommand(std::string(PRINTOUT_PROGRAM) + " NONE.PRN OUT.pdf 2>/dev/null", &status);
    EXPECT_NE(0, status);
}

}  // namespace
