#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "PngRead.h"
#include "ScopedPath.h"
#include "TestMachine.h"
#include "app/FrontEnd.h"
#include "app/KeyNames.h"
#include "screen/Keyboard.h"
#include "store/Engine.h"

namespace {

namespace fs = std::filesystem;

// The arguments are taken by value because argv needs writable char pointers; these point into the
// local strings, which live until RunFrontEnd returns.
int RunWith(std::vector<std::string> arguments, const app::SystemEntry& system) {
    // The program name must go in before the pointers are collected: inserting later could move
    // the strings and leave argv dangling.
    arguments.insert(arguments.begin(), "market");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    // The closing null follows C's argv convention and is not counted in argc: two options give
    // argc 3 and argv[3] null.
    argv.push_back(nullptr);
    return app::RunFrontEnd(static_cast<int>(arguments.size()), argv.data(), system);
}

int RunWith(std::vector<std::string> arguments, int (*system)()) {
    return RunWith(std::move(arguments), app::SystemEntry{system, nullptr});
}

// The lines of keys.tsv after its header.
std::vector<std::string> KeyLog(const fs::path& path) {
    // If the file cannot be opened, both reads fail and the result is empty, so a missing log
    // shows up as a mismatch with the expected rows.
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string Contents(const fs::path& path) {
    // Binary mode keeps the bytes as written; a file that cannot be opened reads as an empty
    // string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The first eight pixels of a written frame's top row.
std::vector<std::uint8_t> TopRow(const fs::path& path) {
    const std::vector<std::uint8_t> pixels = testing_support::PngPixels(path.string());
    // An image with fewer than eight pixels gives an empty vector, which differs from an
    // eight-value expectation instead of being read past its end.
    if (pixels.size() < 8) return {};
    return {pixels.begin(), pixels.begin() + 8};
}

// A system that reads three keys, painting pixel k of the top row before key
// k is read, and records what the run's machine looked like.
std::int64_t seenStart = 0;
// Starts at a value other than the 0 expected under --speed=0, so the check cannot pass unless the
// system really ran.
double seenSpeed = -1;
std::uint16_t seenLiveKey = 0;
int ThreeKeys() {
    auto& machine = platform::TheMachine();
    seenStart = machine.clock->Now();
    seenSpeed = machine.clock->Speed();
    // Up from the script, Esc at the help window, 北 from the script.
    const std::uint16_t keys[3] = {0x00C8, 0x011B, 0xB1B1};
    for (int k = 0; k < 3; ++k) {
        // Column k gets colour k + 1, so a frame's top row tells how far the loop had come: 1, 2,
        // 0 means it was taken at the second key.
        machine.framebuffer.Set(k, 0, static_cast<std::uint8_t>(k + 1));
        machine.Sleep(300);
        // The middle key is noted as live so that the log's source column is tested with both
        // values.
        machine.NoteKey(k == 1 ? platform::KeySource::Live : platform::KeySource::Script, keys[k]);
    }
    // Painted after the last noted key, so this pixel can appear only in the final screen and the
    // shot, not in a numbered frame.
    machine.framebuffer.Set(3, 0, 4);
    // This key is taken straight from the live keyboard without NoteKey, and the log accordingly
    // stays at three rows.
    seenLiveKey = machine.liveKeyboard->WaitKey();
    machine.printer->PrintChar('P');
    return 0;
}

TEST(FrontEnd, WritesAFrameForEveryKeyTheKeyLogAndTheFinalScreen) {
    testing_support::TestMachine tm;
    // One keystroke is two bytes, the character and then the scan code: 'x' is 0x78, and with 0x2D
    // as the high byte WaitKey returns 0x2D78.
    tm.WriteFile("live.bin", std::string("x\x2D", 2));
    ASSERT_EQ(RunWith({"--headless", "--speed=0", "--frames=out", "--shot=shot.png",
                       "--today=1995-06-15", "--live-keys=live.bin", "--printer=printed.txt"},
                      ThreeKeys),
              0);
    // Milliseconds since 1970: 9296 days of 86,400 s plus 9 hours make 803,206,800 s. The option
    // gives only the date; the run starts at nine in the morning.
    EXPECT_EQ(seenStart, 803'206'800'000);  // 1995-06-15 09:00
    EXPECT_EQ(seenSpeed, 0.0);
    EXPECT_EQ(seenLiveKey, 0x2D78);
    EXPECT_EQ(Contents("printed.txt"), "P");
    // The frame column matches the PNG names, which pad the number to six digits. The key 0xB1B1
    // is a two-byte character code, and its name is logged in UTF-8.
    EXPECT_EQ(Contents("out/keys.tsv"),
              "frame\tsource\tkey\tname\n1\tscript\t0x00C8\tUp\n2\tlive\t0x011B\tEsc\n"
              "3\tscript\t0xB1B1\t\xE5\x8C\x97\n");
    // Frame k shows the screen key k was read on: pixels 0..k-1 painted.
    EXPECT_EQ(TopRow("out/000001.png"), (std::vector<std::uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TopRow("out/000002.png"), (std::vector<std::uint8_t>{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(TopRow("out/000003.png"), (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(fs::exists("out/000004.png"));
    EXPECT_EQ(TopRow("out/final.png"), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
    EXPECT_EQ(TopRow("shot.png"), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 0}));
}

// The key log's names: a Chinese key (first GB2312 byte low, second high)
// by its character in UTF-8, from the first code of the set to the last,
// among them the punctuation of row 1 (first byte 0xA1); the system's own
// codes by their key; the BIOS words of the live keyboard and of an
// accessory by their ASCII byte or, with none, their scan code.
TEST(FrontEnd, KeyLogNamesEveryKindOfKey) {
    using platform::KeySource;
    struct Case {
        KeySource source;
        std::uint16_t code;
        const char* name;
    };
    const Case cases[] = {
        {KeySource::Script, 0xA1A1, "\xE3\x80\x80"},    // A1A1, the ideographic space
        {KeySource::Script, 0xA2A1, "\xE3\x80\x81"},    // A1A2 、
        {KeySource::Keyboard, 0xA3A1, "\xE3\x80\x82"},  // A1A3 。
        {KeySource::Script, 0xFEA1, "\xE3\x80\x93"},    // A1FE 〓
        {KeySource::Keyboard, 0xB1B1, "\xE5\x8C\x97"},  // B1B1 北
        {KeySource::Script, 0xFEF7, "\xE9\xBD\x84"},    // F7FE 齄
        {KeySource::Script, 0x009F, "caption"},
        {KeySource::Script, 0x00C8, "Up"},
        {KeySource::Script, 0x00BB, "F1"},
        {KeySource::Script, 0x0021, "!"},
        {KeySource::Script, 0x007E, "~"},
        {KeySource::Script, 0x007F, "byte 0x7F"},
        {KeySource::Script, 0x001A, "Ctrl+Z"},
        {KeySource::Script, 0x001C, "byte 0x1C"},
        {KeySource::Script, 0x0000, "none"},
        {KeySource::Keyboard, 0xFFFE, "close"},  // the window closed while input is held
        {KeySource::Live, 0x4800, "Up"},
        {KeySource::Live, 0x011B, "Esc"},
        {KeySource::Live, 0x2D78, "x"},
        {KeySource::Live, 0x5400, "scan 0x54"},
        {KeySource::Accessory, 0x0000, "end"},
        {KeySource::Accessory, 0x1C0D, "Enter"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(app::KeyName(c.source, c.code), c.name)
            << app::SourceName(c.source) << " " << std::hex << c.code;
    }
}

TEST(FrontEndDeathTest, EndsWithStatusThreeAfterTheKeyLimitLeavingTheFinalScreen) {
    testing_support::TestMachine tm;
    // The third NoteKey goes beyond the limit of two and ends the child process there, so pixel 3
    // is never painted. The empty pattern accepts whatever stderr holds.
    EXPECT_EXIT(RunWith({"--headless", "--speed=0", "--frames=out", "--max-keys=2"}, ThreeKeys),
                testing::ExitedWithCode(3), "");
    EXPECT_TRUE(fs::exists("out/000002.png"));
    EXPECT_FALSE(fs::exists("out/000003.png"));
    // Two keys took effect: the screen the third key was read on.
    EXPECT_EQ(TopRow("out/final.png"), (std::vector<std::uint8_t>{1, 2, 3, 0, 0, 0, 0, 0}));
}

int NeverRuns() {
    // Returning 0 would satisfy the --help and --version checks, so the failure has to be recorded
    // explicitly.
    ADD_FAILURE() << "the system ran despite a bad command line";
    return 0;
}

TEST(FrontEnd, BadCommandLineEndsWithStatusTwo) {
    testing_support::TestMachine tm;
    EXPECT_EQ(RunWith({"--headless", "--bogus"}, NeverRuns), 2);
    EXPECT_EQ(RunWith({"--headless", "--live-keys=missing.bin"}, NeverRuns), 2);
}

TEST(FrontEnd, OutputsThatCannotBeWrittenEndTheRunBeforeItStarts) {
    testing_support::TestMachine tm;
    // A regular file where a directory is expected makes both --frames cases fail, as the folder
    // itself and as the parent of one.
    tm.WriteFile("plain-file", std::string("x"));
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--shot=no-such-directory/last.png"}, "cannot write --shot=no-such-directory/last.png"},
        {{"--shot=."}, "cannot write --shot=."},
        {{"--frames=plain-file"}, "cannot write frames into --frames=plain-file"},
        {{"--frames=plain-file/sub"}, "cannot write frames into --frames=plain-file/sub"},
    };
    for (const auto& [arguments, message] : cases) {
        std::vector<std::string> all{"--headless", "--speed=0"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        // Capturing starts anew for each case, because fetching the captured text also ends the
        // capture.
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunWith(all, NeverRuns), 2) << arguments[0];
        EXPECT_NE(testing::internal::GetCapturedStderr().find(message), std::string::npos)
            << arguments[0];
    }
    // A writable shot is only checked, not left behind empty.
    EXPECT_EQ(RunWith({"--headless", "--shot=later.png"},
                      [] {
                          // Looks while the system is running: the check for writability must have
                          // left no file, and the shot appears only once the run is over.
                          EXPECT_FALSE(fs::exists("later.png"));
                          return 0;
                      }),
              0);
    EXPECT_TRUE(fs::exists("later.png"));
}

TEST(FrontEnd, AVideoWithoutItsEncoderEndsTheRunBeforeItStarts) {
    testing_support::TestMachine tm;
    int status;
    std::string said;
    {
        // PATH is replaced by a directory in which no ffmpeg was put. The status and the text are
        // declared outside the block so that the checks come after it.
        testing_support::ScopedPath path((tm.directory() / "empty").string());
        testing::internal::CaptureStderr();
        status = RunWith({"--headless", "--speed=0", "--video=demo.mp4"}, NeverRuns);
        said = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(status, 2);
    EXPECT_NE(said.find("no ffmpeg on PATH"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists("demo.mp4"));
}

// Three keys, 300 ms apart; the film of the run is as long whatever the
// clock's speed.
int ThreeQuickKeys() {
    auto& machine = platform::TheMachine();
    for (int k = 0; k < 3; ++k) {
        // Each screen is a different solid colour, so successive pictures of the film differ.
        machine.framebuffer.Clear(static_cast<std::uint8_t>(k + 1));
        machine.Sleep(300);
        machine.NoteKey(platform::KeySource::Script, 0x0D);
    }
    machine.framebuffer.Clear(9);
    return 0;
}

TEST(FrontEnd, TheFilmHasTheRunsPaceWhateverTheSpeed) {
    // The shell returns nonzero if either tool is missing. Both are needed: ffmpeg to encode the
    // film and ffprobe to measure it.
    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "no ffmpeg here";
    for (const char* speed : {"--speed=0", "--speed=20"}) {
        // Made inside the loop, so that the film of the first speed cannot be measured in place of
        // the second one's.
        testing_support::TestMachine tm;
        ASSERT_EQ(RunWith({"--headless", speed, "--video=film.mp4"}, ThreeQuickKeys), 0) << speed;
        std::string duration;
        if (std::FILE* pipe = popen("ffprobe -v error -show_entries format=duration -of "
                                    "default=noprint_wrappers=1:nokey=1 film.mp4",
                                    "r")) {
            char line[64] = {};
            if (std::fgets(line, sizeof line, pipe) != nullptr) duration = line;
            pclose(pipe);
        }
        // Stops here if ffprobe printed nothing, since std::stod throws on an empty string. The
        // expected length is 3 × 300 ms plus the 300 ms hold, which is 1.2 s.
        ASSERT_FALSE(duration.empty()) << speed;
        // Three keys of 300 ms, and the last screen held 300 ms.
        EXPECT_NEAR(std::stod(duration), 1.2, 0.1) << speed;
    }
}

// Runs the stand-in accessory (it draws row 100 in colour 12 and spends
// 1500 ms of run time), then clears the screen and waits for one key.
int RunsAnAccessory() {
    auto& machine = platform::TheMachine();
    machine.runner->Run(GUEST_PROGRAM);
    machine.framebuffer.Clear(0);
    // Only run time passes here. The frames run notes its key in the lambda that calls this
    // function; the film run notes none.
    machine.Sleep(300);
    return 0;
}

TEST(FrontEnd, WhatAnAccessoryShowsIsOnTheFramesAndInTheFilm) {
    testing_support::TestMachine tm;
    // The accessory's frames are not keys the system read: one key of the
    // system's own is within a limit of one.
    ASSERT_EQ(RunWith({"--headless", "--speed=0", "--frames=out", "--max-keys=1"},
                      [] {
                          RunsAnAccessory();
                          platform::TheMachine().NoteKey(platform::KeySource::Script, 0x0D);
                          return 0;
                      }),
              0);
    // The accessory's end takes a row and a frame number in the same sequence as the keys, with
    // key code 0, yet it does not use up the limit of one.
    EXPECT_EQ(KeyLog("out/keys.tsv"),
              (std::vector<std::string>{"1\taccessory\t0x0000\tend", "2\tscript\t0x000D\tEnter"}));
    EXPECT_EQ(TopRow("out/000001.png")[0], 1) << "the accessory's screen";

    if (std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") != 0)
        GTEST_SKIP() << "no ffmpeg here";
    ASSERT_EQ(RunWith({"--headless", "--speed=0", "--video=film.mp4"}, RunsAnAccessory), 0);
    // The accessory's 1500 ms, then the cleared screen for its key and the
    // last screen's hold.
    std::string times;
    // Prints one presentation time per packet. Packets are listed in stored order, which may
    // differ from display order, hence the numeric sort.
    if (std::FILE* pipe = popen("ffprobe -v error -select_streams v -show_entries "
                                "packet=pts_time -of csv=p=0 film.mp4 | sort -n",
                                "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, pipe) != nullptr) times += line;
        pclose(pipe);
    }
    // The accessory fills 0 to 1.5 s; the cleared screen then lasts 300 ms of sleep plus 300 ms of
    // hold, which puts the last packet at 1.5 + 0.3 + 0.3 = 2.1 s.
    EXPECT_EQ(times, "0.000000\n1.500000\n2.100000\n");
}

TEST(FrontEnd, HelpAndVersionPrintAndEndWithStatusZero) {
    testing_support::TestMachine tm;
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunWith({"--help"}, NeverRuns), 0);
    const std::string help = testing::internal::GetCapturedStdout();
    for (const char* option : {"--headless", "--frames=DIR", "--video=FILE", "--keyboard"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    testing::internal::CaptureStdout();
    // --version takes precedence over the option after it: the system is not started.
    EXPECT_EQ(RunWith({"--version", "--headless"}, NeverRuns), 0);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(testing::internal::GetCapturedStdout().rfind("market ", 0), 0u);
}

TEST(FrontEnd, AReusedFramesFolderLosesTheFramesOfTheRunBefore) {
    testing_support::TestMachine tm;
    // This run writes just one frame, so an old frame 4 would survive if frames were merely
    // overwritten rather than removed.
    tm.WriteFile("out/000004.png", std::string("old"));
    tm.WriteFile("out/000001.png", std::string("old"));
    tm.WriteFile("out/final.png", std::string("old"));
    tm.WriteFile("out/notes.txt", std::string("mine"));
    // Seven digits instead of six: removal has to match the exact frame name and leave other PNG
    // files alone.
    tm.WriteFile("out/1234567.png", std::string("not a frame name"));
    ASSERT_EQ(RunWith({"--headless", "--speed=0", "--frames=out", "--max-keys=9"},
                      [] {
                          // Checked from inside the run, to show that the old frames go before the
                          // system starts and not when new ones replace them.
                          EXPECT_FALSE(fs::exists("out/000001.png"));
                          EXPECT_FALSE(fs::exists("out/final.png"));
                          platform::TheMachine().NoteKey(platform::KeySource::Script, 0x0D);
                          return 0;
                      }),
              0);
    EXPECT_NE(Contents("out/000001.png"), "old");
    EXPECT_FALSE(fs::exists("out/000004.png"));
    EXPECT_EQ(Contents("out/notes.txt"), "mine");
    EXPECT_TRUE(fs::exists("out/1234567.png"));
    EXPECT_EQ(KeyLog("out/keys.tsv"), std::vector<std::string>{"1\tscript\t0x000D\tEnter"});
}

// Plays Enter and "1" and then reads on for ever, as a system whose script
// does not leave it would.
int PlaysTwoKeysAndIdles() {
    // Each key is two bytes, low byte first: 0D 00 is Enter (0x000D) and 31 00 is "1" (0x0031).
    const std::uint8_t script[] = {0x0D, 0x00, 0x31, 0x00};
    KeyScriptLoadBytes(script, sizeof script);
    // The loop has no exit and the function no return value; the run is ended from within ReadKey.
    for (;;) ReadKey();
}

// Once the script is spent, ReadKey goes on yielding idle keys, and 200 of them end the run. With
// --max-keys=50, the two script keys and 48 idle ones use up the limit long before that.
TEST(FrontEndDeathTest, AHeadlessRunWhoseScriptIsSpentEndsWithStatusThree) {
    testing_support::TestMachine tm;
    EXPECT_EXIT(RunWith({"--headless", "--speed=0", "--frames=out"}, PlaysTwoKeysAndIdles),
                testing::ExitedWithCode(3),
                "market: the keystroke script ended without leaving the system; ended after "
                "200 idle keys");
    // No frame for the idle keys; the final screen is there.
    EXPECT_EQ(KeyLog("out/keys.tsv"),
              (std::vector<std::string>{"1\tscript\t0x000D\tEnter", "2\tscript\t0x0031\t1"}));
    EXPECT_FALSE(fs::exists("out/000003.png"));
    EXPECT_TRUE(fs::exists("out/final.png"));
    // The idle keys count as keys read: a key limit still cuts the run first.
    EXPECT_EXIT(RunWith({"--headless", "--speed=0", "--max-keys=50"}, PlaysTwoKeysAndIdles),
                testing::ExitedWithCode(3), "ended after 50 keys");
}

// Reads keys for ever; the run ends when the live keys do.
int ReadsKeys() {
    for (;;) ReadKey();
}

TEST(FrontEndDeathTest, UnderKeyboardTheKeysComeFromTheLiveKeysAndEndWithThem) {
    testing_support::TestMachine tm;
    // a, Up, 北 typed by an input method (two keystrokes of scan code 0), Enter.
    tm.WriteFile("live.bin", std::string("a\x1E\x00\x48\xB1\x00\xB1\x00\x0D\x1C", 10));
    // A script of the single key "1". It must be absent from the first log, where the keyboard
    // replaces the script, and come first in the second one, under --keyboard=after.
    tm.WriteFile("MAKETDOC.TUR", std::string("\x31\x00", 2));  // not loaded
    EXPECT_EXIT(
        RunWith({"--headless", "--speed=0", "--frames=out", "--keyboard", "--live-keys=live.bin"},
                [] {
                    // The script is loaded here just as in the second run, so the option alone
                    // decides whether it is played.
                    KeyScriptLoad();
                    return ReadsKeys();
                }),
        testing::ExitedWithCode(3), "the live keys ran out");
    // Ten bytes make four keys. An ordinary key loses its scan code, so 61 1E becomes 0x0061; a
    // zero character takes its scan code plus 0x80, so 00 48 becomes 0x00C8; and the two halves B1
    // 00 and B1 00 join into 0xB1B1.
    EXPECT_EQ(KeyLog("out/keys.tsv"),
              (std::vector<std::string>{"1\tkeyboard\t0x0061\ta", "2\tkeyboard\t0x00C8\tUp",
                                        "3\tkeyboard\t0xB1B1\t\xE5\x8C\x97",
                                        "4\tkeyboard\t0x000D\tEnter"}));

    // --keyboard=after: the script first, then the keyboard.
    EXPECT_EXIT(RunWith({"--headless", "--speed=0", "--frames=out", "--keyboard=after",
                         "--live-keys=live.bin"},
                        [] {
                            KeyScriptLoad();
                            return ReadsKeys();
                        }),
                testing::ExitedWithCode(3), "the live keys ran out");
    const std::vector<std::string> log = KeyLog("out/keys.tsv");
    // An assertion, because the next lines index the log. One script key and four live ones make
    // 5; rows kept from the previous run in the same folder would give 9.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], "1\tscript\t0x0031\t1");
    EXPECT_EQ(log[1], "2\tkeyboard\t0x0061\ta");

    // Headless, --keyboard has nothing to read without --live-keys.
    testing::internal::CaptureStderr();
    EXPECT_EQ(RunWith({"--headless", "--keyboard"}, NeverRuns), 2);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--keyboard needs"), std::string::npos);
}

// Given to the run as the entry's closing function. The line on stderr lets the parent process see
// that it was called, and when.
void CloseTables() {
    std::fputs("tables closed\n", stderr);
    EngineExit();
}

// Keeps a table open with a record just added when a signal arrives; the run
// ends at the next wait.
int SignalledWithATableOpen(int signal) {
    // The return values 99 and 98 differ from the expected statuses and tell failures apart: 99
    // means the table could not be set up, 98 that the signal did not end the run at the wait.
    EngineInit();
    const char* names[] = {"NAME"};
    const char* types[] = {"A10"};
    TableHandle table;
    RecordHandle record;
    // The calls return 0 on success and the chain stops at the first failure. The table is
    // deliberately left open, so only the closing function can finish it.
    if (TableCreate("DATA/T", 1, names, types) != 0 || TableOpen("DATA/T", &table, 0, 0) != 0 ||
        RecordBufferOpen(table, &record) != 0 || PutAlpha(record, 1, "kept") != 0 ||
        RecordAppend(table, record) != 0)
        return 99;
    std::raise(signal);
    platform::TheMachine().Sleep(300);
    return 98;
}

TEST(FrontEndDeathTest, SigtermAndSigintEndTheRunWithTheTablesClosed) {
    // The statuses follow the shell convention of 128 plus the signal number: SIGTERM is 15,
    // giving 143, and SIGINT is 2, giving 130.
    const std::pair<int, int> cases[] = {{SIGTERM, 143}, {SIGINT, 130}};
    for (const auto& [signal, status] : cases) {
        testing_support::TestMachine tm;
        fs::create_directory("DATA");
        // The entry takes a plain function pointer, so the lambda may not capture; a static can be
        // used without capturing.
        static int which;
        // Assigned separately because a static's initialiser runs only once, which would leave
        // SIGTERM in place for the second case.
        which = signal;
        // The pattern also fixes the order: the tables must be closed before the message that
        // names the signal.
        EXPECT_EXIT(
            RunWith({"--headless", "--speed=0", "--frames=out"},
                    app::SystemEntry{[] { return SignalledWithATableOpen(which); }, CloseTables}),
            testing::ExitedWithCode(status), "tables closed\n.*ended by SIG")
            << signal;
        EXPECT_TRUE(fs::exists("out/final.png"));
        // The run's engine lived in the child process, so the parent starts its own and reads the
        // table back from disk, where the appended record must be found.
        ASSERT_EQ(EngineInit(), 0);
        TableHandle table;
        std::int32_t count = 0;
        ASSERT_EQ(TableOpen("DATA/T", &table, 0, 0), 0) << signal;
        EXPECT_EQ(RecordCount(table, &count), 0);
        EXPECT_EQ(count, 1);
        EXPECT_EQ(TableClose(table), 0);
        EngineExit();
    }
}

int ReturnsAtOnce() { return 0; }

TEST(FrontEnd, SaysOnStderrWhatTheRunDirectoryLacks) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::size_t>> files;  // name, size
        std::vector<std::string> extra;                          // options
        std::vector<std::string> said;
        std::vector<std::string> notSaid;
        bool accessories = true;  // calculat.com and calendar.com in the directory
    };
    const std::pair<std::string, std::size_t> config{"config.db", 10}, dot{"DOT", 10},
        help{"SWHELP.DOC", 10}, script{"MAKETDOC.TUR", 2047};
    const Case cases[] = {
        {"complete", {config, dot, help, script}, {}, {}, {"warning", "not a run directory"}},
        {"empty directory",
         {},
         {},
         {"no CONFIG table in", "not a run directory (scripts/demo", "cannot read DOT",
          "cannot read SWHELP.DOC", "cannot read MAKETDOC.TUR", "cannot find calculat.com",
          "cannot find calendar.com"},
         {},
         false},
        {"no accessory programs",
         {config, dot, help, script},
         {},
         {"warning: cannot find calculat.com in ", "(F2 does nothing)",
          "warning: cannot find calendar.com in ", "(the calendar does nothing)"},
         {"DOT", "CONFIG", "MAKETDOC"},
         false},
        {"no script", {config, dot, help}, {}, {"cannot read MAKETDOC.TUR"}, {"DOT", "CONFIG"}},
        {"no script needed",
         {config, dot, help},
         {"--keyboard", "--live-keys=k"},
         {},
         {"MAKETDOC"}},
        {"no DOT", {config, help, script}, {}, {"cannot read DOT"}, {"SWHELP", "MAKETDOC"}},
        {"long script",
         {config, dot, help, {"MAKETDOC.TUR", 2300}},
         {},
         {"MAKETDOC.TUR has 2300 bytes; the key reader plays 2047, so the last 253 are lost"},
         {"cannot read"}},
    };
    for (const Case& c : cases) {
        testing_support::TestMachine tm;
        tm.WriteFile("k", std::string());
        for (const auto& [name, size] : c.files) tm.WriteFile(name, std::string(size, '\x01'));
        for (const char* program : {"calculat.com", "calendar.com"}) {
            if (!c.accessories) continue;
            tm.WriteFile(program, "#!/bin/sh\n");
            std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        }
        std::vector<std::string> arguments{"--headless", "--speed=0"};
        arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
        testing::internal::CaptureStderr();
        EXPECT_EQ(RunWith(arguments, ReturnsAtOnce), 0) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        for (const std::string& text : c.said)
            EXPECT_NE(said.find(text), std::string::npos) << c.name << ": " << text << "\n" << said;
        for (const std::string& text : c.notSaid)
            EXPECT_EQ(said.find(text), std::string::npos) << c.name << ": " << text << "\n" << said;
    }
}

}  // namespace
