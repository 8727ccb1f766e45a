// Throughput of glyph text as the system draws it: every Chinese character
// opens, seeks, reads and closes "DOT". Prints figures; asserts nothing.
//
// bench_screen [DOT path] [screens]
//   DOT path: default the glyph file of the build's run directory; when it is
//             missing a synthetic file of the full size is written instead.
//   screens:  full screens of Chinese text to draw (default 50).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Machine.h"
#include "screen/Screen.h"
#include "screen/Window.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 26;
constexpr int kCharactersPerLine = 40;
constexpr std::uint32_t kRecords = 7882;  // up to the last GB2312 character, F7FE

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void WriteSyntheticDot(const fs::path& path) {
    std::vector<char> bytes(kRecords * 32);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 + i / 32);
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

// 26 lines of 40 level-1 characters (GB2312 rows 16..55), spread over the
// file so that the reads are not all of one record.
std::vector<std::string> ScreenOfText() {
    std::vector<std::string> lines;
    int n = 0;
    for (int l = 0; l < kLines; ++l) {
        std::string line;
        for (int k = 0; k < kCharactersPerLine; ++k, ++n) {
            line += static_cast<char>(0xB0 + (n * 7) % 40);
            line += static_cast<char>(0xA1 + (n * 31) % 94);
        }
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path dotSource = argc > 1 ? fs::path(argv[1]) : fs::path(MARKET_BUILT_DOT);
    const int screens = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;

    // The system reads "DOT" from the current directory: work in a scratch one.
    std::error_code ec;
    const fs::path work =
        fs::temp_directory_path() /
        ("bench_screen." + std::to_string(Clock::now().time_since_epoch().count()));
    fs::create_directories(work);
    const bool real = fs::exists(dotSource, ec);
    if (real)
        fs::copy_file(dotSource, work / "DOT", fs::copy_options::overwrite_existing);
    else
        WriteSyntheticDot(work / "DOT");
    const fs::path previous = fs::current_path();
    fs::current_path(work);

    platform::Machine machine;
    platform::ScopedMachine scope(machine);

    std::printf("DOT: %s (%ju bytes)\n", real ? dotSource.c_str() : "synthetic",
                static_cast<std::uintmax_t>(fs::file_size("DOT")));
    const std::vector<std::string> text = ScreenOfText();

    // Full screens through DrawTextField, one line a call, 80 cells a line.
    auto start = Clock::now();
    for (int s = 0; s < screens; ++s)
        for (int l = 0; l < kLines; ++l)
            DrawTextField(0, l * 18, text[l].c_str(), 15, s % 16, kCharactersPerLine * 2);
    const double textMs = MillisecondsSince(start);
    const double characters = double(screens) * kLines * kCharactersPerLine;
    std::printf("Chinese text, %d screens of %d x %d characters via DrawTextField:\n", screens,
                kLines, kCharactersPerLine);
    std::printf("  %.3f ms per screen, %.0f characters per second\n", textMs / screens,
                characters / (textMs / 1000.0));

    // The file reads alone, to show how much of that is the open/seek/read/close.
    start = Clock::now();
    std::uint32_t sink = 0;
    for (int s = 0; s < screens; ++s)
        for (int l = 0; l < kLines; ++l)
            for (int k = 0; k < kCharactersPerLine; ++k)
                sink += LoadHanziGlyph(static_cast<std::uint8_t>(text[l][2 * k]),
                                       static_cast<std::uint8_t>(text[l][2 * k + 1]))[k % 32];
    const double readMs = MillisecondsSince(start);
    std::printf("  of which glyph reads: %.3f ms per screen, %.2f us per read (checksum %u)\n",
                readMs / screens, readMs * 1000.0 / characters, sink);

    // The same screen in ASCII: drawing without file access.
    const std::string ascii(kCharactersPerLine * 2, 'M');
    start = Clock::now();
    for (int s = 0; s < screens; ++s)
        for (int l = 0; l < kLines; ++l)
            DrawTextField(0, l * 18, ascii.c_str(), 15, s % 16, kCharactersPerLine * 2);
    const double asciiMs = MillisecondsSince(start);
    std::printf("ASCII text, same screen: %.3f ms per screen\n", asciiMs / screens);

    // A message box (the largest common pop-up) opened and closed.
    const int windows = screens * 20;
    Window* box = WindowCreate(160, 324, 448, 72, 7, 0x81);
    start = Clock::now();
    for (int i = 0; i < windows; ++i) {
        WindowOpen(box);
        WindowClose(box);
    }
    const double windowMs = MillisecondsSince(start);
    WindowDestroy(box);
    std::printf("Window 448 x 72 with shadow, open + close: %.2f us each\n",
                windowMs * 1000.0 / windows);

    fs::current_path(previous);
    fs::remove_all(work, ec);
    return 0;
}
