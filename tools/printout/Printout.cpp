// printout: the virtual printer. Renders a printer byte stream (the file
// the system's printer port writes, LPT1.PRN) as the pages a printer would
// give: one PDF page per form feed, and on request one PNG a page.
//
//   printout LPT1.PRN OUT.pdf [--png=DIR] [--dpi=N]
//
// Text is drawn with a CJK font found through fontconfig, every character
// on its printer column, so that the PDF's text can be selected and
// searched; box-drawing characters are drawn as lines that join.
#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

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

// Widths are in the page's units, which are points on the PDF surface. The heavy and light widths
// belong to box-drawing arms, the third to full-width rule lines.
constexpr double kHeavyLine = 1.2;
constexpr double kLightLine = 0.5;
constexpr double kRuleLine = 0.8;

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

// A font with Chinese characters, through fontconfig; null when none.
cairo_font_face_t* FindCjkFont() {
    if (!FcInit()) return nullptr;
    // The queries go from the narrowest wish to the widest, so a monospaced Chinese font wins over
    // a proportional one.
    for (const char* query : {":lang=zh-cn:spacing=mono", ":lang=zh-cn", ":lang=zh"}) {
        FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(query));
        // Both substitutions have to run before FcFontMatch, which expects a pattern already
        // completed with the configuration and the defaults.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (match == nullptr) continue;
        FcCharSet* charset = nullptr;
        // FcFontMatch returns the nearest font even when it doesn't satisfy the query, so the
        // match counts only if it really holds two sample Chinese characters. The charset belongs
        // to the match and is not freed separately.
        if (FcPatternGetCharSet(match, FC_CHARSET, 0, &charset) == FcResultMatch &&
            FcCharSetHasChar(charset, 0x4E2D) && FcCharSetHasChar(charset, 0x9875)) {
            // The face keeps its own hold on the pattern, so the match can be released straight
            // away.
            cairo_font_face_t* face = cairo_ft_font_face_create_for_pattern(match);
            FcPatternDestroy(match);
            return face;
        }
        FcPatternDestroy(match);
    }
    return nullptr;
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
    // The font matrix scales width and height separately, which lets the characters fit the
    // columns whatever the height. Large and medium share the width of four columns and differ in
    // height, 22 against 16.
    void SetFont(cairo_t* cr, Size size) {
        cairo_set_font_face(cr, face_);
        cairo_matrix_t matrix;
        // A Chinese character fills its two columns and an ASCII character
        // its one, as on the printer's dot grid, so that the text in the PDF
        // keeps the printer's columns; title sizes are twice as wide and
        // taller.
        const double cell = 2 * printout::kColumnWidth;
        switch (size) {
            case Size::kLarge:
                cairo_matrix_init_scale(&matrix, 2 * cell, 22);
                break;
            case Size::kMedium:
                cairo_matrix_init_scale(&matrix, 2 * cell, 16);
                break;
            default:
                cairo_matrix_init_scale(&matrix, cell, 11.5);
                break;
        }
        cairo_set_font_matrix(cr, &matrix);
    }

    // The text of a line in runs of one size: each character centred in its
    // cells, spaces included so that the text reads back with its spacing.
    void DrawText(cairo_t* cr, const Line& line, double left, double top, double height) {
        std::size_t i = 0;
        while (i < line.glyphs.size()) {
            const Size size = line.glyphs[i].size;
            std::string utf8;
            // Holds one entry for each character put into utf8, so that index k finds the printer
            // column of the k-th drawn glyph.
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
            // The font must be set before the scaled font is fetched, as the latter is built from
            // the current face and matrix. It belongs to the context and is not freed here.
            SetFont(cr, size);
            cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
            cairo_font_extents_t extents;
            cairo_scaled_font_extents(font, &extents);
            // Centres the font's full height in the line. With height 14, ascent 10 and descent
            // 2.5, the spare 1.5 is halved and the baseline lies 0.75 + 10 = 10.75 below the top.
            const double baseline =
                top + (height - (extents.ascent + extents.descent)) / 2 + extents.ascent;
            // Null pointers with zero counts make cairo allocate both arrays, which are freed
            // below.
            cairo_glyph_t* glyphs = nullptr;
            int glyphCount = 0;
            cairo_text_cluster_t* clusters = nullptr;
            int clusterCount = 0;
            cairo_text_cluster_flags_t flags{};
            // The run is drawn only when there is one glyph for each character; otherwise glyph k
            // could not be matched with run[k]. The clusters tie the glyphs to their UTF-8 bytes,
            // which keeps the PDF text selectable.
            if (cairo_scaled_font_text_to_glyphs(
                    font, 0, 0, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &glyphCount,
                    &clusters, &clusterCount, &flags) == CAIRO_STATUS_SUCCESS &&
                glyphCount == static_cast<int>(run.size())) {
                for (int k = 0; k < glyphCount; ++k) {
                    cairo_text_extents_t glyphExtents;
                    cairo_scaled_font_glyph_extents(font, &glyphs[k], 1, &glyphExtents);
                    const Glyph& g = *run[static_cast<std::size_t>(k)];
                    const double cell = g.columns * printout::kColumnWidth;
                    // Replaces the position cairo laid out with the printer column. A cell 12 wide
                    // and an advance of 10 shift the glyph right by 1; an advance wider than the
                    // cell gives a negative shift, so it overhangs both sides equally.
                    glyphs[k].x = left + g.column * printout::kColumnWidth +
                                  (cell - glyphExtents.x_advance) / 2;
                    glyphs[k].y = baseline;
                }
                cairo_show_text_glyphs(cr, utf8.data(), static_cast<int>(utf8.size()), glyphs,
                                       glyphCount, clusters, clusterCount, flags);
            }
            // Reached on success and failure alike; both free functions accept null.
            cairo_glyph_free(glyphs);
            cairo_text_cluster_free(clusters);
        }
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

// Returns the exit status as well, so a caller can return it at once or store it and carry on.
int Fail(const std::string& message) {
    std::fprintf(stderr, "printout: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> files;
    std::string pngDirectory;
    double dpi = 100;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--png=", 0) == 0) {
            pngDirectory = arg.substr(6);
        } else if (arg.rfind("--dpi=", 0) == 0) {
            dpi = std::atof(arg.c_str() + 6);
            // Text without a number makes atof return 0, which the range refuses. The negated form
            // also refuses NaN, for which both comparisons are false.
            if (!(dpi >= 10 && dpi <= 600)) return Fail("--dpi wants 10 to 600");
        } else if (arg.rfind("--", 0) == 0) {
            return Fail("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: printout PRINTER-FILE OUT.pdf [--png=DIR] [--dpi=N]\n");
        return 2;
    }
    std::ifstream in(files[0], std::ios::binary);
    if (!in) return Fail("cannot read " + files[0]);
    // The extra parentheses keep this from being parsed as a function declaration. Binary mode
    // above delivers control bytes unaltered.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    printout::Document document = printout::Parse(bytes);
    // Nothing printed still gives a (blank) sheet.
    if (document.pages.empty()) document.pages.emplace_back();

    cairo_font_face_t* face = FindCjkFont();
    if (face == nullptr) return Fail("no font with Chinese characters (install fonts-wqy-zenhei)");
    PageRenderer renderer(face);

    // The surface needs a size at creation; front() is valid because the page list has been filled
    // with at least one page.
    const Paper first = printout::PaperFor(document.pages.front());
    cairo_surface_t* pdf = cairo_pdf_surface_create(files[1].c_str(), first.width, first.height);
    cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_TITLE, files[0].c_str());
    cairo_pdf_surface_set_metadata(pdf, CAIRO_PDF_METADATA_CREATOR, "printout");
    cairo_t* cr = cairo_create(pdf);
    int status = 0;
    for (std::size_t p = 0; p < document.pages.size(); ++p) {
        const Page& page = document.pages[p];
        const Paper paper = printout::PaperFor(page);
        // The size has to be set before anything is drawn on the page, since pages may differ in
        // paper.
        cairo_pdf_surface_set_size(pdf, paper.width, paper.height);
        renderer.Render(cr, page);
        cairo_show_page(cr);
        if (!pngDirectory.empty()) {
            std::error_code error;
            // A failure here is not reported by itself; it surfaces when the PNG cannot be
            // written.
            std::filesystem::create_directories(pngDirectory, error);
            // A point is 1/72 inch. At 100 dpi the scale is about 1.389, so a width of 595 gives
            // 826.39 and, with the added half, rounds to 826 pixels.
            const double scale = dpi / 72;
            cairo_surface_t* image = cairo_image_surface_create(
                CAIRO_FORMAT_RGB24, static_cast<int>(paper.width * scale + 0.5),
                static_cast<int>(paper.height * scale + 0.5));
            cairo_t* pcr = cairo_create(image);
            cairo_scale(pcr, scale, scale);
            renderer.Render(pcr, page);
            char name[32];
            std::snprintf(name, sizeof name, "page-%03zu.png", p + 1);
            const std::string path = (std::filesystem::path(pngDirectory) / name).string();
            // A failed image sets the exit status but doesn't stop the loop, so later pages and
            // the PDF are still produced.
            if (cairo_surface_write_to_png(image, path.c_str()) != CAIRO_STATUS_SUCCESS) {
                status = Fail("cannot write " + path);
            }
            cairo_destroy(pcr);
            cairo_surface_destroy(image);
        }
    }
    cairo_destroy(cr);
    // Finishing writes out the rest of the PDF, so the status is read afterwards. Cairo keeps an
    // earlier error in the surface, which is why creation and drawing need no checks of their own.
    cairo_surface_finish(pdf);
    if (cairo_surface_status(pdf) != CAIRO_STATUS_SUCCESS) {
        status = Fail("cannot write " + files[1] + ": " +
                      cairo_status_to_string(cairo_surface_status(pdf)));
    }
    cairo_surface_destroy(pdf);
    // The order matters: surfaces and contexts go first, then the face, then cairo's caches, which
    // may still hold fontconfig patterns, and fontconfig itself last.
    cairo_font_face_destroy(face);
    cairo_debug_reset_static_data();
    FcFini();
    if (status == 0) std::printf("%s: %zu page(s)\n", files[1].c_str(), document.pages.size());
    return status;
}
