// printout: the virtual printer. Renders a printer byte stream (the file
// the system's printer port writes, LPT1.PRN) as the pages a printer would
// give: one PDF page per form feed, and on request one PNG a page.
//
//   printout LPT1.PRN OUT.pdf [--png=DIR] [--dpi=N] [--font=FAMILY] [--verbose]
//
// Text is drawn with a CJK font found through fontconfig (the family named,
// or the first installed of a fixed list), every character on its printer
// column whatever the font, so that the PDF's text can be selected and
// searched; box-drawing characters are drawn as lines that join.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PrintStream.h"

namespace {

using printout::Glyph;
using printout::Line;
using printout::Page;
using printout::Paper;
using printout::Size;

constexpr double kHeavyLine = 1.2;
constexpr double kLightLine = 0.5;
constexpr double kRuleLine = 0.8;
// Where the baseline lies in a CJK font's em square, from its top: the
// ideographic em box reaches 0.12 em below the baseline.
constexpr double kIdeographAscent = 0.88;

// Encodes one code point by its size. U+4E2D takes the three-byte branch: 0xE0 | 4 gives E4, the
// middle six bits 0x38 give B8 and the low six bits 0x2D give AD. Shifts bind tighter than & and
// |, so the expressions need no further parentheses.
std::string Utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The families the printer's text is set in, best first: the first one
// installed is taken, so that the same machine always prints with the same
// font whatever fontconfig would rank first. Monospaced faces come first
// (their Latin letters fill one column); every family is laid out on the
// same columns anyway.
constexpr const char* kPreferredFamilies[] = {
    "WenQuanYi Zen Hei Mono", "WenQuanYi Zen Hei", "Noto Sans Mono CJK SC", "Noto Sans CJK SC",
    "Noto Serif CJK SC",      "AR PL UMing CN",    "AR PL UKai CN",         "Droid Sans Fallback",
};

struct ChosenFont {
    cairo_font_face_t* face = nullptr;  // owned by the caller; null: none
    std::string family;
    std::string file;
};

bool HasChinese(FcPattern* font) {
    FcCharSet* charset = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch &&
           FcCharSetHasChar(charset, 0x4E2D) && FcCharSetHasChar(charset, 0x9875);
}

// The font fontconfig gives for query, when it is of the family asked for
// (fontconfig answers every query with some font) and has Chinese
// characters; a family in the query must match one of the font's family
// names without regard to case.
ChosenFont MatchFont(const std::string& query, const char* family) {
    ChosenFont chosen;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query.c_str()));
    if (pattern == nullptr) return chosen;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) return chosen;
    bool ofFamily = family == nullptr;
    FcChar8* name = nullptr;
    for (int i = 0; !ofFamily && FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch;
         ++i)
        ofFamily = FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0;
    if (ofFamily && HasChinese(match)) {
        if (family != nullptr) {
            chosen.family = family;
        } else if (FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch) {
            chosen.family = reinterpret_cast<const char*>(name);
        }
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
            chosen.file = reinterpret_cast<const char*>(file);
        chosen.face = cairo_ft_font_face_create_for_pattern(match);
    }
    FcPatternDestroy(match);
    return chosen;
}

// A family name as a fontconfig pattern: '-', ':', ',' and '\\' are its
// special characters there.
std::string FamilyQuery(const std::string& family) {
    std::string query;
    for (const char c : family) {
        if (c == '-' || c == ':' || c == ',' || c == '\\') query += '\\';
        query += c;
    }
    return query;
}

// The named family, or else the first preferred family installed, or else
// whatever font with Chinese characters fontconfig ranks first.
ChosenFont ChooseFont(const std::string& named) {
    if (!FcInit()) return {};
    if (!named.empty()) return MatchFont(FamilyQuery(named), named.c_str());
    for (const char* family : kPreferredFamilies) {
        ChosenFont chosen = MatchFont(FamilyQuery(family), family);
        if (chosen.face != nullptr) return chosen;
    }
    for (const char* query : {":lang=zh-cn:spacing=mono", ":lang=zh-cn", ":lang=zh"}) {
        ChosenFont chosen = MatchFont(query, nullptr);
        if (chosen.face != nullptr) return chosen;
    }
    return {};
}

class PageRenderer {
  public:
    // The face is borrowed: it must outlive the renderer, which doesn't destroy it.
    explicit PageRenderer(cairo_font_face_t* face) : face_(face) {}

    // Draws one page in paper units with y growing downwards. The same code serves the PDF and the
    // PNG, because the caller scales the context for the image. Save and restore hand the context
    // back unchanged, so main can reuse one context for the whole PDF.
    void Render(cairo_t* cr, const Page& page) {
        const Paper paper = printout::PaperFor(page);
        cairo_save(cr);
        // The white ground is needed for the PNG: a new RGB24 image starts out black.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        // The tops run parallel to page.lines, so index i fits both.
        const std::vector<double> tops = printout::LineTops(page);
        for (std::size_t i = 0; i < page.lines.size(); ++i) {
            const Line& line = page.lines[i];
            const double top = tops[i], height = printout::LineHeight(line);
            // A rule is a stroke at mid-height across the whole carriage; the line's glyphs are
            // not looked at.
            if (line.rule) {
                cairo_set_line_width(cr, kRuleLine);
                cairo_move_to(cr, paper.left, top + height / 2);
                cairo_line_to(cr, paper.left + paper.carriage * printout::kColumnWidth,
                              top + height / 2);
                cairo_stroke(cr);
                continue;
            }
            // The text goes down first, with blanks where box pieces and substitutes stand; the
            // loop then draws the shapes into those blank cells.
            DrawText(cr, line, paper.left, top, height);
            for (const Glyph& glyph : line.glyphs) {
                const double x = paper.left + glyph.column * printout::kColumnWidth;
                const double width = glyph.columns * printout::kColumnWidth;
                if (glyph.arms != 0) DrawBox(cr, glyph.arms, x, top, width, height);
                if (glyph.substitute) DrawSubstitute(cr, x, top, width, height);
            }
        }
        cairo_restore(cr);
    }

  private:
    // The em square of a size: a Chinese character fills its two columns
    // and an ASCII character its one, as on the printer's dot grid, so that
    // the text in the PDF keeps the printer's columns; title sizes are twice
    // as wide and taller.
    static void EmOf(Size size, double* width, double* height) {
        const double cell = 2 * printout::kColumnWidth;
        switch (size) {
            case Size::kLarge:
                *width = 2 * cell, *height = 22;
                break;
            case Size::kMedium:
                *width = 2 * cell, *height = 16;
                break;
            default:
                *width = cell, *height = 11.5;
                break;
        }
    }

    void SetFont(cairo_t* cr, double width, double height) {
        cairo_set_font_face(cr, face_);
        cairo_matrix_t matrix;
        cairo_matrix_init_scale(&matrix, width, height);
        cairo_set_font_matrix(cr, &matrix);
    }

    // The text of a line in runs of one size: each character centred in its
    // cells, spaces included so that the text reads back with its spacing.
    // The page does not depend on the font's metrics: the baseline is where
    // a Chinese character's em square is centred on the line (not where
    // the font's own ascent and descent would put it), and a character
    // wider than its cells (a proportional font's "W") is narrowed to fit
    // them, so that nothing leaves its column.
    void DrawText(cairo_t* cr, const Line& line, double left, double top, double height) {
        std::size_t i = 0;
        while (i < line.glyphs.size()) {
            const Size size = line.glyphs[i].size;
            std::string utf8;
            std::vector<const Glyph*> run;
            for (; i < line.glyphs.size() && line.glyphs[i].size == size; ++i) {
                const Glyph& g = line.glyphs[i];
                if (g.arms != 0 || g.substitute) {
                    // Box pieces are drawn as lines; in the text they read as a blank.
                    utf8 += ' ';
                } else {
                    utf8 += Utf8(g.code);
                }
                run.push_back(&g);
            }
            double emWidth = 0, emHeight = 0;
            EmOf(size, &emWidth, &emHeight);
            SetFont(cr, emWidth, emHeight);
            cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
            const double baseline = top + (height - emHeight) / 2 + kIdeographAscent * emHeight;
            cairo_glyph_t* glyphs = nullptr;
            int glyphCount = 0;
            cairo_text_cluster_t* clusters = nullptr;
            int clusterCount = 0;
            cairo_text_cluster_flags_t flags{};
            if (cairo_scaled_font_text_to_glyphs(
                    font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &glyphCount,
                    &clusters, &clusterCount, &flags) == CAIRO_STATUS_SUCCESS &&
                glyphCount == static_cast<int>(run.size()) && clusterCount == glyphCount) {
                // Characters that fit are shown in one go; each that is too
                // wide alone, narrowed.
                std::vector<double> narrowed(static_cast<std::size_t>(glyphCount), 1.0);
                for (int k = 0; k < glyphCount; ++k) {
                    cairo_text_extents_t glyphExtents;
                    cairo_scaled_font_glyph_extents(font, &glyphs[k], 1, &glyphExtents);
                    const Glyph& g = *run[static_cast<std::size_t>(k)];
                    const double cell = g.columns * printout::kColumnWidth;
                    double advance = glyphExtents.x_advance;
                    if (advance > cell * 1.001) {
                        narrowed[static_cast<std::size_t>(k)] = cell / advance;
                        advance = cell;
                    }
                    glyphs[k].x = left + g.column * printout::kColumnWidth + (cell - advance) / 2;
                    glyphs[k].y = baseline;
                }
                ShowRuns(cr, utf8, glyphs, clusters, glyphCount, narrowed, emWidth, emHeight, flags);
            }
            cairo_glyph_free(glyphs);
            cairo_text_cluster_free(clusters);
        }
    }

    // Shows the glyphs of a run (one cluster a glyph), the ones of equal
    // narrowing together.
    void ShowRuns(cairo_t* cr, const std::string& utf8, cairo_glyph_t* glyphs,
                  cairo_text_cluster_t* clusters, int count, const std::vector<double>& narrowed,
                  double emWidth, double emHeight, cairo_text_cluster_flags_t flags) {
        int k = 0;
        std::size_t byte = 0;
        while (k < count) {
            const double factor = narrowed[static_cast<std::size_t>(k)];
            int end = k;
            std::size_t bytes = 0;
            while (end < count && narrowed[static_cast<std::size_t>(end)] == factor &&
                   (factor == 1.0 || end == k)) {
                bytes += static_cast<std::size_t>(clusters[end].num_bytes);
                ++end;
            }
            SetFont(cr, emWidth * factor, emHeight);
            cairo_show_text_glyphs(cr, utf8.data() + byte, static_cast<int>(bytes), glyphs + k,
                                   end - k, clusters + k, end - k, flags);
            byte += bytes;
            k = end;
        }
        SetFont(cr, emWidth, emHeight);
    }

    // Lines from the middle of the cell to the edges of its arms; each arm
    // reaches half the other's width past the middle so that corners close.
    void DrawBox(cairo_t* cr, std::uint8_t arms, double x, double top, double width,
                 double height) {
        // kArmHeavy is a flag beside the four direction bits and sets the thickness of the whole
        // piece.
        const double line = arms & printout::kArmHeavy ? kHeavyLine : kLightLine;
        const double cx = x + width / 2, cy = top + height / 2;
        // A light piece with right and down arms starts its bar at cx - 0.25 and its upright at cy
        // - 0.25, so the two overlap in a full square at the corner. Arms that reach the cell edge
        // meet those of the neighbouring cell.
        if (arms & (printout::kArmLeft | printout::kArmRight)) {
            const double from = arms & printout::kArmLeft ? x : cx - line / 2;
            const double to = arms & printout::kArmRight ? x + width : cx + line / 2;
            cairo_rectangle(cr, from, cy - line / 2, to - from, line);
        }
        if (arms & (printout::kArmUp | printout::kArmDown)) {
            const double from = arms & printout::kArmUp ? top : cy - line / 2;
            const double to = arms & printout::kArmDown ? top + height : cy + line / 2;
            cairo_rectangle(cr, cx - line / 2, from, line, to - from);
        }
        cairo_fill(cr);
    }

    // A byte that is no character: a crossed box in its cells.
    void DrawSubstitute(cairo_t* cr, double x, double top, double width, double height) {
        // The inset leaves a gap of 3 between two adjacent substitutes, so they can be counted.
        const double inset = 1.5;
        cairo_save(cr);
        cairo_set_line_width(cr, 0.6);
        cairo_rectangle(cr, x + inset, top + inset, width - 2 * inset, height - 2 * inset);
        cairo_move_to(cr, x + inset, top + inset);
        cairo_line_to(cr, x + width - inset, top + height - inset);
        cairo_stroke(cr);
        cairo_restore(cr);
    }

    cairo_font_face_t* face_;
};

// A file cairo writes through, so that a failure keeps the system's reason.
class OutputFile {
  public:
    OutputFile() = default;
    ~OutputFile() {
        if (file_ != nullptr) std::fclose(file_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool Open(const std::string& path) {
        file_ = std::fopen(path.c_str(), "wb");
        if (file_ == nullptr) error_ = errno;
        return file_ != nullptr;
    }
    // False when writing or closing failed.
    bool Close() {
        if (file_ == nullptr) return error_ == 0;
        if (std::fclose(file_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
        file_ = nullptr;
        return error_ == 0;
    }
    bool failed() const { return error_ != 0; }
    std::string Reason() const { return std::strerror(error_ != 0 ? error_ : EIO); }

    static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<OutputFile*>(closure);
        if (self->file_ == nullptr || self->error_ != 0) return CAIRO_STATUS_WRITE_ERROR;
        if (std::fwrite(data, 1, length, self->file_) != length) {
            self->error_ = errno != 0 ? errno : EIO;
            return CAIRO_STATUS_WRITE_ERROR;
        }
        return CAIRO_STATUS_SUCCESS;
    }

  private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

// Returns the exit status as well, so a caller can return it at once or store it and carry on.
int Fail(const std::string& message) {
    std::fprintf(stderr, "printout: %s\n", message.c_str());
    return 1;
}

const char kUsage[] =
    "usage: printout PRINTER-FILE OUT.pdf [--png=DIR] [--dpi=N] [--font=FAMILY] [--verbose]\n"
    "Renders the bytes the system sent to the printer port (the --printer file of\n"
    "market, LPT1.PRN) as printed pages: one PDF page per form feed, and with\n"
    "--png one PNG a page (DIR/page-001.png ...).\n"
    "  --png=DIR       also write each page as a PNG into DIR\n"
    "  --dpi=N         the PNGs' resolution, 10 to 600 (default 100)\n"
    "  --font=FAMILY   set the text in this installed font family (fc-list :lang=zh-cn\n"
    "                  family lists those with Chinese characters); by default the\n"
    "                  first installed of: WenQuanYi Zen Hei Mono, WenQuanYi Zen Hei,\n"
    "                  Noto Sans Mono CJK SC, Noto Sans CJK SC, Noto Serif CJK SC,\n"
    "                  AR PL UMing CN, AR PL UKai CN, Droid Sans Fallback; else the\n"
    "                  font with Chinese characters fontconfig ranks first\n"
    "  --verbose       say which font the text is set in\n"
    "  --help          print this\n"
    "Every character stands on its printer column whatever the font.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::string pngDirectory;
    std::string fontFamily;
    bool verbose = false;
    double dpi = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--verbose") {
            verbose = true;
        } else if (arg.rfind("--font=", 0) == 0 && arg.size() > 7) {
            fontFamily = arg.substr(7);
        } else if (arg.rfind("--png=", 0) == 0) {
            pngDirectory = arg.substr(6);
        } else if (arg.rfind("--dpi=", 0) == 0) {
            dpi = std::atof(arg.c_str() + 6);
            if (!(dpi >= 10 && dpi <= 600)) return Fail("--dpi wants 10 to 600");
        } else if (arg.rfind("--", 0) == 0) {
            std::fprintf(stderr, "printout: unknown option %s (printout --help lists them)\n",
                         arg.c_str());
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::ifstream in(files[0], std::ios::binary);
    if (!in) return Fail("cannot read " + files[0] + ": " + std::strerror(errno));
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return Fail("cannot read " + files[0] + ": " + std::strerror(errno));
    printout::Document document = printout::Parse(bytes);
    // Nothing printed still gives a (blank) sheet.
    if (document.pages.empty()) document.pages.emplace_back();

    const ChosenFont font = ChooseFont(fontFamily);
    if (font.face == nullptr) {
        if (!fontFamily.empty())
            return Fail("no font of the family \"" + fontFamily +
                        "\" with Chinese characters is installed (fc-list :lang=zh-cn family "
                        "lists those that are)");
        return Fail("no font with Chinese characters (install fonts-wqy-zenhei)");
    }
    const std::string fontLine = "text set in " + font.family + " (" + font.file + ")";
    if (verbose) std::fprintf(stderr, "printout: %s\n", fontLine.c_str());
    PageRenderer renderer(font.face);

    int status = 0;
    OutputFile pdfFile;
    if (!pdfFile.Open(files[1])) {
        status = Fail("cannot write " + files[1] + ": " + pdfFile.Reason());
    } else {
        const Paper first = printout::PaperFor(document.pages.front());
        cairo_surface_t* pdf = cairo_pdf_surface_create_for_stream(
            OutputFile::Write, &pdfFile, first.width, first.height);
        cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, files[0].c_str());
        cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, "printout");
        cairo_t* cr = cairo_create(pdf);
        for (std::size_t p = 0; p < document.pages.size() && status == 0; ++p) {
            const Page& page = document.pages[p];
            const Paper paper = printout::PaperFor(page);
            cairo_pdf_surface_set_size(pdf, paper.width, paper.height);
            renderer.Render(cr, page);
            cairo_show_page(cr);
            if (pngDirectory.empty()) continue;
            std::error_code error;
            std::filesystem::create_directories(pngDirectory, error);
            if (error) {
                status = Fail("cannot write into " + pngDirectory + ": " + error.message());
                break;
            }
            char name[32];
            std::snprintf(name, sizeof name, "page-%03zu.png", p + 1);
            const std::string path = (std::filesystem::path(pngDirectory) / name).string();
            OutputFile pngFile;
            if (!pngFile.Open(path)) {
                status = Fail("cannot write " + path + ": " + pngFile.Reason());
                break;
            }
            const double scale = dpi / 72;
            cairo_surface_t* image = cairo_image_surface_create(
                CAIRO_FORMAT_RGB24, static_cast<int>(paper.width * scale + 0.5),
                static_cast<int>(paper.height * scale + 0.5));
            cairo_t* pcr = cairo_create(image);
            cairo_scale(pcr, scale, scale);
            renderer.Render(pcr, page);
            const bool written =
                cairo_surface_write_to_png_stream(image, OutputFile::Write, &pngFile) ==
                CAIRO_STATUS_SUCCESS;
            if (!pngFile.Close() || !written)
                status = Fail("cannot write " + path + ": " + pngFile.Reason());
            cairo_destroy(pcr);
            cairo_surface_destroy(image);
        }
        cairo_destroy(cr);
        cairo_surface_finish(pdf);
        const cairo_status_t drawn = cairo_surface_status(pdf);
        cairo_surface_destroy(pdf);
        const bool closed = pdfFile.Close();
        if (status == 0 && (!closed || pdfFile.failed()))
            status = Fail("cannot write " + files[1] + ": " + pdfFile.Reason());
        else if (status == 0 && drawn != CAIRO_STATUS_SUCCESS)
            status = Fail("cannot write " + files[1] + ": " + cairo_status_to_string(drawn));
    }
    cairo_font_face_destroy(font.face);
    if (status != 0 && !verbose) std::fprintf(stderr, "printout: %s\n", fontLine.c_str());
    cairo_debug_reset_static_data();
    FcFini();
    if (status == 0) std::printf("%s: %zu page(s)\n", files[1].c_str(), document.pages.size());
    return status;
}
