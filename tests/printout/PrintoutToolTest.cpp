// The virtual printer on a real printout: a report table of two pages
// printed by the system, rendered as PDF and PNG, read back with the PDF
// tools and checked on pixels.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <sys/wait.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

    // The pages of the report printed by PrintReport, as the tool wrote them
    // into pdf and the PNG directory pages.
    void ExpectTwoPagesOfSearchableTextWithAJoinedFrame(const std::string& pdf,
                                                             const std::string& pages) {
        int status = 0;
        const std::string info = RunCommand("pdfinfo '" + pdf + "'", &status);
        ASSERT_EQ(0, status);
        EXPECT_EQ(2, Pages(info)) << info;

        // The text with its words on their printer columns.
        const std::string words = RunCommand("pdftotext -bbox '" + pdf + "' -", &status);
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
        cairo_surface_t* png = cairo_image_surface_create_from_png((pages + "/page-001.png").c_str());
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
};

// Every family of the installed fonts that has the Chinese characters of
// GB2312 (fontconfig's zh-cn), with a PostScript name of a face of it (the
// PDF names its fonts so).
struct ChineseFamily {
    std::string family;
    std::string postscript;
};
std::vector<ChineseFamily> InstalledChineseFamilies() {
    std::vector<ChineseFamily> families;
    if (!FcInit()) return families;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(":lang=zh-cn"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_POSTSCRIPT_NAME, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
        FcChar8* family = nullptr;
        FcChar8* postscript = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &family) != FcResultMatch) continue;
        FcPatternGetString(fonts->fonts[i], FC_POSTSCRIPT_NAME, 0, &postscript);
        const std::string name = reinterpret_cast<const char*>(family);
        if (std::any_of(families.begin(), families.end(),
                        [&](const ChineseFamily& f) { return f.family == name; }))
            continue;
        families.push_back(
            {name, postscript != nullptr ? reinterpret_cast<const char*>(postscript) : ""});
    }
    if (fonts != nullptr) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcFini();
    std::sort(families.begin(), families.end(),
              [](const ChineseFamily& a, const ChineseFamily& b) { return a.family < b.family; });
    return families;
}

// The base of a PostScript name as a PDF lists it: without the subset tag
// (ABCDEF+) and the style (-Regular), in lower case.
std::string FontBase(std::string name) {
    if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
    if (const std::size_t dash = name.find('-'); dash != std::string::npos) name.resize(dash);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// The box around the dark pixels of a PNG inside an area (in pixels);
// empty (x0 > x1) when there are none.
struct Ink {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};
Ink InkIn(const std::string& png, int left, int top, int right, int bottom) {
    Ink ink;
    cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(image);
        const int width = cairo_image_surface_get_width(image),
                  height = cairo_image_surface_get_height(image);
        const int stride = cairo_image_surface_get_stride(image);
        const unsigned char* data = cairo_image_surface_get_data(image);
        for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
            for (int x = std::max(0, left); x < std::min(width, right); ++x) {
                const unsigned char* p = data + y * stride + x * 4;
                if ((p[0] + p[1] + p[2]) / 3 >= 128) continue;
                ink.x0 = std::min(ink.x0, x), ink.x1 = std::max(ink.x1, x);
                ink.y0 = std::min(ink.y0, y), ink.y1 = std::max(ink.y1, y);
            }
    }
    cairo_surface_destroy(image);
    return ink;
}

TEST_F(PrintoutToolTest, TwoPagesOfSearchableTextWithAJoinedFrame) {
    PrintReport();
    int status = 0;
    const std::string said = RunCommand(
        std::string(PRINTOUT_PROGRAM) + " LPT1.PRN OUT.pdf --png=pages --verbose 2>&1", &status);
    ASSERT_EQ(0, status) << said;
    ExpectTwoPagesOfSearchableTextWithAJoinedFrame("OUT.pdf", "pages");
    // The choice does not depend on what fontconfig ranks first: where the
    // first family of the printer's list is installed (scripts/bootstrap
    // installs it), it is taken, whichever other Chinese fonts are there.
    const std::vector<ChineseFamily> families = InstalledChineseFamilies();
    if (std::any_of(families.begin(), families.end(),
                    [](const ChineseFamily& f) { return f.family == "WenQuanYi Zen Hei Mono"; })) {
        EXPECT_NE(std::string::npos, said.find("printout: text set in WenQuanYi Zen Hei Mono ("))
            << said;
    }
}

// The same pages in every installed font with Chinese characters, each
// named on the command line: every character stays on its column and the
// frame joins, whatever the font's widths and metrics.
TEST_F(PrintoutToolTest, EveryChineseFontGivesTheSamePages) {
    const std::vector<ChineseFamily> families = InstalledChineseFamilies();
    ASSERT_FALSE(families.empty()) << "no font with Chinese characters is installed";
    PrintReport();
    // The widest Latin letters, and Chinese characters, each on its line
    // with an empty line between.
    const std::string wide = "MWMW\n\n\xD6\xD0\xB9\xFA\n";
    tm.WriteFile("WIDE.PRN", wide);
    // All at once, each into files of its own.
    std::string commands;
    for (std::size_t i = 0; i < families.size(); ++i) {
        const std::string n = std::to_string(i);
        const std::string font = " '--font=" + families[i].family + "'";
        commands += "(" + std::string(PRINTOUT_PROGRAM) + " LPT1.PRN out-" + n + ".pdf --png=pages-" +
                    n + " --verbose" + font + " >said-" + n + " 2>&1; echo $? >status-" + n +
                    "; " + PRINTOUT_PROGRAM + " WIDE.PRN wide-" + n + ".pdf --png=wide-" + n +
                    font + " >/dev/null 2>&1) & ";
    }
    int status = 0;
    RunCommand(commands + "wait", &status);
    ASSERT_EQ(0, status);
    for (std::size_t i = 0; i < families.size(); ++i) {
        const ChineseFamily& font = families[i];
        SCOPED_TRACE(font.family);
        const std::string n = std::to_string(i);
        const std::string said = RunCommand("cat said-" + n, &status);
        EXPECT_EQ("0\n", RunCommand("cat status-" + n, &status)) << said;
        EXPECT_NE(std::string::npos, said.find("printout: text set in " + font.family + " ("))
            << said;
        // The PDF's text is in that font.
        if (!font.postscript.empty()) {
            const std::string fonts = RunCommand("pdffonts out-" + n + ".pdf", &status);
            std::string listed;
            std::size_t at = 0;
            while ((at = fonts.find('\n', at)) != std::string::npos && ++at < fonts.size())
                listed += FontBase(fonts.substr(at, fonts.find(' ', at) - at)) + " ";
            EXPECT_NE(std::string::npos, listed.find(FontBase(font.postscript))) << fonts;
        }
        ExpectTwoPagesOfSearchableTextWithAJoinedFrame("out-" + n + ".pdf", "pages-" + n);

        // Each line's ink stays within its columns (4 of them) and its height.
        const printout::Page page = printout::Parse(wide).pages.at(0);
        const printout::Paper paper = printout::PaperFor(page);
        const std::vector<double> tops = printout::LineTops(page);
        const double scale = 100.0 / 72;
        for (const std::size_t line : {0u, 2u}) {
            SCOPED_TRACE(line == 0 ? "MWMW" : "Chinese");
            const double top = tops[line] * scale;
            const double bottom = (tops[line] + printout::LineHeight(page.lines[line])) * scale;
            const double left = paper.left * scale;
            const double right = (paper.left + 4 * printout::kColumnWidth) * scale;
            // Looked for from a line's height above to one below (where
            // nothing else is), and four more columns to the right.
            const Ink ink = InkIn("wide-" + n + "/page-001.png", 0,
                                  static_cast<int>(top - (bottom - top)),
                                  static_cast<int>(right + (right - left)),
                                  static_cast<int>(bottom + (bottom - top)));
            ASSERT_LE(ink.x0, ink.x1) << "nothing drawn";
            EXPECT_GE(ink.x0, left - 1);
            EXPECT_LE(ink.x1, right + 1);
            EXPECT_GE(ink.y0, top - 1);
            EXPECT_LE(ink.y1, bottom + 1);
        }
    }
}

TEST_F(PrintoutToolTest, AFamilyThatIsNotInstalledIsRefusedByName) {
    tm.WriteFile("ONE.PRN", "\xD6\xD0\n");
    int status = 0;
    const std::string said = RunCommand(
        std::string(PRINTOUT_PROGRAM) + " ONE.PRN OUT.pdf '--font=No Such Family' 2>&1", &status);
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_EQ(said,
              "printout: no font of the family \"No Such Family\" with Chinese characters is "
              "installed (fc-list :lang=zh-cn family lists those that are)\n");
    EXPECT_FALSE(std::filesystem::exists("OUT.pdf"));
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
