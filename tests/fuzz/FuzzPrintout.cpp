// The virtual printer's reading of arbitrary printer bytes: every byte is
// accounted for (as a glyph, a substitute or a control), every character
// stands inside the 132-column carriage, and every page fits its sheet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PrintStream.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const printout::Document document = printout::Parse(data, size);
    Check(document.controlBytes + document.glyphBytes == size);
    std::size_t glyphBytes = 0;
    for (const printout::Page& page : document.pages) {
        const printout::Paper paper = printout::PaperFor(page);
        Check(paper.left > 0 && paper.left + paper.carriage * printout::kColumnWidth < paper.width);
        const std::vector<double> tops = printout::LineTops(page);
        Check(tops.size() == page.lines.size());
        for (std::size_t i = 0; i < page.lines.size(); ++i) {
            const printout::Line& line = page.lines[i];
            Check(line.columns <= page.columns && page.columns <= printout::kWideColumns);
            // A page holds more than one line only while they fit the form.
            Check(page.lines.size() == 1 || tops[i] + printout::LineHeight(line) <=
                                                printout::kPaperHeight - printout::kBottomMargin);
            for (const printout::Glyph& glyph : line.glyphs) {
                Check(glyph.column >= 0 && glyph.column + glyph.columns <= line.columns);
                Check(glyph.columns == 1 || glyph.columns == 2 || glyph.columns == 4);
                Check(glyph.substitute == (glyph.code == 0));
                Check(glyph.arms == 0 || glyph.bytes == 2);
                glyphBytes += glyph.bytes;
            }
        }
    }
    Check(glyphBytes == document.glyphBytes);
    return 0;
}
