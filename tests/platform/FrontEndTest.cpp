#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "app/FrontEnd.h"

namespace {

namespace fs = std::filesystem;

int RunWith(std::vector<std::string> arguments, int (*system)()) {
    arguments.insert(arguments.begin(), "market");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    return app::RunFrontEnd(static_cast<int>(arguments.size()), argv.data(), system);
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first pixel row of a written frame.
std::vector<std::uint8_t> TopRow(const fs::path& path) {
    std::vector<std::uint8_t> row;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return row;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (!setjmp(png_jmpbuf(png))) {
        png_init_io(png, file);
        png_read_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
        png_bytepp rows = png_get_rows(png, info);
        row.assign(rows[0], rows[0] + 8);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return row;
}

// A system that reads three keys, painting pixel k of the top row before key
// k is read, and records what the run's machine looked like.
std::int64_t seenStart = 0;
double seenSpeed = -1;
std::uint16_t seenLiveKey = 0;
int ThreeKeys() {
    auto& machine = platform::TheMachine();
    seenStart = machine.clock->Now();
    seenSpeed = machine.clock->Speed();
    for (int k = 0; k < 3; ++k) {
        machine.framebuffer.Set(k, 0, static_cast<std::uint8_t>(k + 1));
        machine.Sleep(300);
        machine.NoteKey(k == 1 ? platform::KeySource::Live : platform::KeySource::Script,
                        static_cast<std::uint16_t>(0xC8 + k));
    }
    machine.framebuffer.Set(3, 0, 4);
    seenLiveKey = machine.liveKeyboard->WaitKey();
    machine.printer->PrintChar('P');
    return 0;
}

TEST(FrontEnd, WritesAFrameForEveryKeyTheKeyLogAndTheFinalScreen) {
    testing_support::TestMachine tm;
    tm.WriteFile("live.bin", std::string("x\x2D", 2));
    ASSERT_EQ(RunWith({"--headless", "--speed=0", "--frames=out", "--shot=shot.png",
                       "--today=1995-06-15", "--live-keys=live.bin", "--printer=printed.txt"},
                      ThreeKeys),
              0);
    EXPECT_EQ(seenStart, 803'206'800'000);  // 1995-06-15 09:00
    EXPECT_EQ(seenSpeed, 0.0);
    EXPECT_EQ(seenLiveKey, 0x2D78);
    EXPECT_EQ(Contents("printed.txt"), "P");
    EXPECT_EQ(Contents("out/keys.tsv"),
              "frame\tsource\tkey\n1\tscript\t0x00C8\n2\tlive\t0x00C9\n3\tscript\t0x00CA\n");
    // Frame k shows the screen key k was read on: pixels 0..k-1 painted.
    EXPECT_EQ(TopRow("out/000001.png"), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TopRow("out/000002.png"), (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TopRow("out/000003.png"), (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(fs::exists("out/000004.png"));
    EXPECT_EQ(TopRow("out/final.png"), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(TopRow("shot.png"), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

TEST(FrontEndDeathTest, EndsWithStatusThreeAfterTheKeyLimitLeavingTheFinalScreen) {
    testing_support::TestMachine tm;
    EXPECT_EXIT(RunWith({"--headless", "--speed=0", "--frames=out", "--max-keys=2"}, ThreeKeys),
                testing::ExitedWithCode(3), "");
    EXPECT_TRUE(fs::exists("out/000002.png"));
    EXPECT_FALSE(fs::exists("out/000003.png"));
    // Two keys took effect: the screen the third key was read on.
    EXPECT_EQ(TopRow("out/final.png"), (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
}

int NeverRuns() {
    ADD_FAILURE() << "the system ran despite a bad command line";
    return 0;
}

TEST(FrontEnd, BadCommandLineEndsWithStatusTwo) {
    testing_support::TestMachine tm;
    EXPECT_EQ(RunWith({"--headless", "--bogus"}, NeverRuns), 2);
    EXPECT_EQ(RunWith({"--headless", "--live-keys=missing.bin"}, NeverRuns), 2);
}

}  // namespace
