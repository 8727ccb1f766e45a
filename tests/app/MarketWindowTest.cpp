// The program in a window on a virtual X display, driven with xdotool as a
// person would: the demonstration runs unattended to its end, the window
// scales by whole factors, Ctrl+F5 and closing the window, keys typed while
// the script drives, and the system used at the keyboard with Chinese text
// from the input method. Skipped where Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "MarketProcess.h"
#include "PngRead.h"

namespace {

using app_tests::MarketProcess;
using app_tests::RunCopy;
using app_tests::WaitUntil;
namespace fs = std::filesystem;

constexpr std::uint32_t kEgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The lines of a run's keys.tsv after its header.
std::vector<std::string> KeyLog(const fs::path& frames) {
    std::vector<std::string> lines;
    std::istringstream in(Contents(frames / "keys.tsv"));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// The palette indexes of a 640x480 frame.
std::vector<std::uint8_t> FramePixels(const fs::path& path) {
    return testing_support::PngPixels(path.string());
}

// The first screen of a run at the keyboard, as a headless run keeps it.
std::vector<std::uint8_t> FirstScreenHeadless(fs::path* png = nullptr) {
    static RunCopy run;
    static bool made = false;
    if (!made) {
        run.Write("k", std::string("\x1B\x01", 2));
        MarketProcess market(run.path(), {"--headless", "--keyboard", "--live-keys=k", "--frames=f",
                                          "--today=1995-06-15"});
        market.WaitFor(30000);
        made = true;
    }
    if (png != nullptr) *png = run.path() / "f/000001.png";
    return FramePixels(run.path() / "f/000001.png");
}

class MarketWindow : public testing::Test {
  protected:
    void SetUp() override {
        if (!x_.ok()) GTEST_SKIP() << "no Xvfb or xdotool here";
    }
    // Starts market in a window on the virtual display and waits for it.
    unsigned long Start(std::unique_ptr<MarketProcess>& market, const RunCopy& run,
                        const std::vector<std::string>& arguments) {
        // In a sanitizer build: the desktop libraries SDL loads for a window
        // (X11, D-Bus) keep memory to the end; leaks of our own code are
        // looked for by the headless runs.
        market = std::make_unique<MarketProcess>(
            run.path(), arguments,
            std::vector<std::string>{x_.Environment(),
                                     "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
        const unsigned long window = x_.FindWindow(market->pid(), 15000);
        if (window != 0) x_.Focus(window);
        return window;
    }

    // Starts market at the keyboard (frames to f) and waits until it shows
    // its first screen, waiting for the first key, and has the focus: the
    // window, or 0 with the failure reported.
    unsigned long StartAtKeyboard(std::unique_ptr<MarketProcess>& market, const RunCopy& run) {
        const unsigned long window =
            Start(market, run, {"--keyboard", "--frames=f", "--today=1995-06-15"});
        if (window == 0) {
            ADD_FAILURE() << "no window: " << market->Stderr();
            return 0;
        }
        const ::testing::AssertionResult first = ShowsPicture(window, FirstScreenHeadless(), 30000);
        if (!first) {
            ADD_FAILURE() << first.message();
            return 0;
        }
        x_.Focus(window);
        return window;
    }

    // Whether the window shows this 640x480 frame at the largest whole
    // factor it holds, centred on black, waiting at most ms for it; *wrong
    // gets the number of pixels that differ.
    ::testing::AssertionResult ShowsPicture(unsigned long window,
                                            const std::vector<std::uint8_t>& frame, int ms,
                                            std::size_t* wrongPixels = nullptr) const {
        std::size_t wrong = 0;
        app_tests::Xvfb::Geometry last{};
        const bool shown = WaitUntil(
            [&] {
                const app_tests::Xvfb::Geometry area = x_.WindowGeometry(window);
                last = area;
                const int scale = std::max(1, std::min(area.width / 640, area.height / 480));
                const int left = (area.width - 640 * scale) / 2;
                const int top = (area.height - 480 * scale) / 2;
                const std::vector<std::uint8_t> rgb = x_.Grab(area);
                if (area.width == 0 ||
                    rgb.size() != static_cast<std::size_t>(area.width) * area.height * 3)
                    return false;
                wrong = 0;
                for (int y = 0; y < area.height; ++y)
                    for (int x = 0; x < area.width; ++x) {
                        const int px = x - left, py = y - top;
                        const bool inside =
                            px >= 0 && py >= 0 && px < 640 * scale && py < 480 * scale;
                        const std::uint32_t want =
                            inside ? kEgaPalette[frame[(py / scale) * 640 + px / scale]] : 0;
                        const std::size_t at = (static_cast<std::size_t>(y) * area.width + x) * 3;
                        const std::uint32_t got =
                            (rgb[at] << 16) | (rgb[at + 1] << 8) | rgb[at + 2];
                        if (got != want) ++wrong;
                    }
                return wrong == 0;
            },
            ms);
        if (wrongPixels != nullptr) *wrongPixels = wrong;
        if (shown) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << wrong << " pixels differ in the " << last.width << "x" << last.height
               << " window at (" << last.x << ", " << last.y << ")";
    }

    app_tests::Xvfb x_;
};

TEST_F(MarketWindow, TheDemonstrationRunsUnattendedToItsEnd) {
    RunCopy run;
    std::unique_ptr<MarketProcess> market;
    const unsigned long window = Start(market, run, {"--speed=10", "--frames=f"});
    ASSERT_NE(window, 0u) << market->Stderr();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return x_.WindowTitle(window).find(
                       "瀚舟商务管理系统【市场信息管理子系统】 · 自动演示") != std::string::npos;
        },
        5000))
        << x_.WindowTitle(window);
    ASSERT_TRUE(market->WaitFor(180000)) << "still running";
    EXPECT_EQ(market->status(), 0) << market->Stderr();
    // The help window gave up waiting and answered Esc; the accessories ended
    // by themselves.
    const std::vector<std::string> log = KeyLog(run.path() / "f");
    int helpEsc = 0, accessoryEnds = 0;
    for (const std::string& line : log) {
        if (line.find("\tlive\t0x011B\tEsc") != std::string::npos) ++helpEsc;
        if (line.find("\taccessory\t0x0000\tend") != std::string::npos) ++accessoryEnds;
    }
    EXPECT_GE(helpEsc, 1);
    EXPECT_GE(accessoryEnds, 2);
    // Nothing was typed, so nothing from the keyboard reached the system.
    for (const std::string& line : log) EXPECT_EQ(line.find("\tkeyboard\t"), std::string::npos);
}

TEST_F(MarketWindow, AResizedWindowShowsThePictureAtAWholeFactorOnBlack) {
    const std::vector<std::uint8_t> frame = FirstScreenHeadless();
    ASSERT_EQ(frame.size(), 640u * 480u);
    RunCopy run;
    std::unique_ptr<MarketProcess> market;
    const unsigned long window = Start(market, run, {"--keyboard", "--today=1995-06-15"});
    ASSERT_NE(window, 0u) << market->Stderr();
    const std::string id = std::to_string(window);
    for (const auto& [width, height, scale] :
         {std::tuple{1400, 1000, 2}, std::tuple{1000, 800, 1}, std::tuple{1279, 959, 1}}) {
        x_.Xdotool("windowsize --sync " + id + " " + std::to_string(width) + " " +
                   std::to_string(height));
        const app_tests::Xvfb::Geometry area = x_.WindowGeometry(window);
        EXPECT_EQ(area.width, width);
        EXPECT_EQ(area.height, height);
        EXPECT_EQ(std::max(1, std::min(area.width / 640, area.height / 480)), scale);
        // The window draws again soon after it is resized.
        std::size_t wrong = 0;
        EXPECT_TRUE(ShowsPicture(window, frame, 5000, &wrong))
            << width << "x" << height << ": " << wrong << " pixels differ";
    }
    EXPECT_TRUE(x_.Close(window));
    ASSERT_TRUE(market->WaitFor(30000));
    EXPECT_EQ(market->status(), 0);
}

TEST_F(MarketWindow, CtrlF5WritesTheScreenAsAHeadlessRunKeepsItAndClosingEndsTheRun) {
    fs::path headless;
    FirstScreenHeadless(&headless);
    RunCopy run;
    std::unique_ptr<MarketProcess> market;
    const unsigned long window =
        Start(market, run, {"--keyboard", "--today=1995-06-15", "--frames=f"});
    ASSERT_NE(window, 0u) << market->Stderr();
    EXPECT_TRUE(WaitUntil(
        [&] { return x_.WindowTitle(window).find("· 键盘操作") != std::string::npos; }, 30000))
        << x_.WindowTitle(window);
    // Once the system waits for the first key, as the headless run's first
    // frame shows it.
    ASSERT_TRUE(ShowsPicture(window, FirstScreenHeadless(), 30000));
    x_.Xdotool("key ctrl+F5");
    const fs::path shot = run.path() / "market-shot-001.png";
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(shot) && fs::file_size(shot) > 0; }, 30000));
    WaitUntil([&] { return market->Stderr().find("screen written") != std::string::npos; }, 10000);
    EXPECT_NE(market->Stderr().find("market: screen written to " + shot.string()),
              std::string::npos)
        << market->Stderr();
    EXPECT_TRUE(Contents(shot) == Contents(headless)) << "the headless frame of that moment";
    // Ctrl+F5 is the window's own: the system read no key.
    EXPECT_TRUE(KeyLog(run.path() / "f").empty());

    EXPECT_TRUE(x_.Close(window));
    ASSERT_TRUE(market->WaitFor(30000));
    EXPECT_EQ(market->status(), 0) << market->Stderr();
    EXPECT_TRUE(fs::exists(run.path() / "f/final.png"));
}

TEST_F(MarketWindow, KeysTypedWhileTheScriptDrivesDoNotReachTheCalculator) {
    RunCopy run;
    // Six menu moves, the calculator, and out through 5.附加功能 / 4.退出.
    std::string script;
    for (int i = 0; i < 6; ++i) script += std::string("\xCD\x00", 2);
    script += std::string(
        "\xBC\x00"
        "5\x00"
        "4\x00",
        6);
    run.Write("MAKETDOC.TUR", script);
    std::unique_ptr<MarketProcess> market;
    const unsigned long window = Start(market, run, {"--speed=1", "--frames=f"});
    ASSERT_NE(window, 0u) << market->Stderr();
    x_.Xdotool("type 777");
    x_.Xdotool("key Down");
    // Once the calculator is up, Esc is typed for it.
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const std::string& line : KeyLog(run.path() / "f"))
                if (line.find("\tscript\t0x00BC\tF2") != std::string::npos) return true;
            return false;
        },
        30000));
    // The calculator listens only once it has started: until its Esc is in
    // the log, Esc is typed again every half second (keys typed while the
    // script drives are dropped, so the extra ones go nowhere).
    EXPECT_TRUE(WaitUntil(
        [&] {
            x_.Xdotool("key Escape");
            WaitUntil([] { return false; }, 500);
            for (const std::string& line : KeyLog(run.path() / "f"))
                if (line.find("\taccessory\t0x011B") != std::string::npos) return true;
            return false;
        },
        30000));
    ASSERT_TRUE(market->WaitFor(30000));
    EXPECT_EQ(market->status(), 0) << market->Stderr();
    std::vector<std::string> accessory;
    for (const std::string& line : KeyLog(run.path() / "f"))
        if (line.find("\taccessory\t") != std::string::npos)
            accessory.push_back(line.substr(line.find('\t') + 1));
    EXPECT_EQ(accessory,
              (std::vector<std::string>{"accessory\t0x011B\tEsc", "accessory\t0x0000\tend"}));
}

TEST_F(MarketWindow, AtTheKeyboardEveryKeyAndChineseTextComeFromTheWindow) {
    RunCopy run;
    std::unique_ptr<MarketProcess> market;
    // The system is up and waits for the first key.
    const unsigned long window = StartAtKeyboard(market, run);
    ASSERT_NE(window, 0u);
    const fs::path frames = run.path() / "f";
    auto logHas = [&](const std::string& text) {
        return WaitUntil(
            [&] {
                for (const std::string& line : KeyLog(frames))
                    if (line.find(text) != std::string::npos) return true;
                return false;
            },
            5000);
    };
    x_.Xdotool("key 5 Down Escape");
    x_.TypeText("北京，");
    EXPECT_TRUE(logHas("\tkeyboard\t0xACA3\t，"));
    x_.Xdotool("key F2");
    ASSERT_TRUE(logHas("\tkeyboard\t0x00BC\tF2"));
    WaitUntil([] { return false; }, 500);
    x_.Xdotool("type 12+3=");
    x_.Xdotool("key Escape");
    EXPECT_TRUE(logHas("\taccessory\t0x0000\tend"));
    x_.Xdotool("key F1");
    EXPECT_TRUE(logHas("\tkeyboard\t0x00BB\tF1"));
    x_.Xdotool("key Escape");
    EXPECT_TRUE(logHas("\tlive\t0x011B\tEsc"));
    x_.Xdotool("key 5 4");
    ASSERT_TRUE(market->WaitFor(30000));
    EXPECT_EQ(market->status(), 0) << market->Stderr();

    std::vector<std::string> keys;
    for (const std::string& line : KeyLog(frames)) keys.push_back(line.substr(line.find('\t') + 1));
    const std::vector<std::string> expected = {
        "keyboard\t0x0035\t5",    "keyboard\t0x00D0\tDown", "keyboard\t0x001B\tEsc",
        "keyboard\t0xB1B1\t北",   "keyboard\t0xA9BE\t京",   "keyboard\t0xACA3\t，",
        "keyboard\t0x00BC\tF2",   "accessory\t0x0231\t1",   "accessory\t0x0332\t2",
        "accessory\t0x0D2B\t+",   "accessory\t0x0433\t3",   "accessory\t0x0D3D\t=",
        "accessory\t0x011B\tEsc", "accessory\t0x0000\tend", "keyboard\t0x00BB\tF1",
        "live\t0x011B\tEsc",      "keyboard\t0x0035\t5",    "keyboard\t0x0034\t4",
    };
    EXPECT_EQ(keys, expected);
}

TEST_F(MarketWindow, AMarketRecordEnteredAtTheKeyboardWithChineseTextIsStored) {
    RunCopy run;
    std::unique_ptr<MarketProcess> market;
    // The system is up and waits for the first key.
    const unsigned long window = StartAtKeyboard(market, run);
    ASSERT_NE(window, 0u);
    const fs::path frames = run.path() / "f";
    std::size_t read = 0;
    // Types a group of keys and waits until the system has read them all.
    auto send = [&](const std::function<void()>& type, std::size_t keys) {
        type();
        read += keys;
        EXPECT_TRUE(WaitUntil([&] { return KeyLog(frames).size() >= read; }, 30000))
            << "read " << KeyLog(frames).size() << " of " << read;
    };
    // 1.市场登录 / 1.市场信息录入: the number, a goods name picked with Ins,
    // a company by its CODETRAN abbreviation, a price, a quantity, and the
    // city in Chinese; then Esc and "y" store it.
    send([&] { x_.Xdotool("key 1 1"); }, 2);
    send([&] { x_.Xdotool("type SC9612101"); }, 9);
    send([&] { x_.Xdotool("key Down Down Insert"); }, 3);
    send([&] { x_.Xdotool("key Return Return Down"); }, 3);
    send([&] { x_.Xdotool("type bhmy"); }, 4);
    send([&] { x_.Xdotool("key Down 5 Down 2 Down Down Down"); }, 7);
    send([&] { x_.TypeText("南京"); }, 2);
    send([&] { x_.Xdotool("key Escape y Escape Escape"); }, 4);
    // 5.附加功能 / 4.退出市场管理.
    x_.Xdotool("key 5 4");
    ASSERT_TRUE(market->WaitFor(30000));
    EXPECT_EQ(market->status(), 0) << market->Stderr();

    int status = -1;
    const std::string dump = app_tests::Shell(
        "cd " + run.path().string() + " && " + app_tests::TabledumpProgram() + " DATA/MARKET",
        &status);
    EXPECT_EQ(status, 0);
    std::string stored;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("SC9612101,", 0) == 0) stored = line;
    EXPECT_NE(stored.find(",南京,"), std::string::npos) << stored;
}

// Closing the window while the entry form holds a typed record asks the
// form's save question: y stores the record and ends the run, n ends it
// without, Esc goes back to the form, and a second close while the question
// stands ends the run without the record.
TEST_F(MarketWindow, ClosingTheWindowOnATypedRecordAsksTheSaveQuestion) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;  // "close", or keys for xdotool
        bool stored;
    };
    const Case cases[] = {
        {"y", {"close", "y"}, true},
        {"n", {"close", "n"}, false},
        {"Esc, then y at the next close", {"close", "Escape", "close", "y"}, true},
        {"a second close", {"close", "close"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunCopy run;
        std::set<std::string> before;
        for (const fs::directory_entry& entry : fs::directory_iterator(run.path() / "DATA"))
            before.insert(entry.path().filename().string());
        std::unique_ptr<MarketProcess> market;
        // The system is up and waits for the first key.
        const unsigned long window = StartAtKeyboard(market, run);
        ASSERT_NE(window, 0u);
        const fs::path frames = run.path() / "f";
        // The record entry form, with MARKET open and a number typed.
        x_.Xdotool("key 1 1");
        x_.Xdotool("type SC961");
        std::size_t read = 7;
        ASSERT_TRUE(WaitUntil([&] { return KeyLog(frames).size() >= read; }, 30000));
        for (std::size_t k = 0; k < c.steps.size(); ++k) {
            const bool last = k + 1 == c.steps.size();
            if (c.steps[k] == "close") {
                EXPECT_TRUE(x_.Close(window));
                if (last) break;
                // The close comes to the form as a key; the prompt waits.
                ++read;
                ASSERT_TRUE(WaitUntil(
                    [&] {
                        const std::vector<std::string> log = KeyLog(frames);
                        return log.size() >= read &&
                               log[read - 1].find("\tclose") != std::string::npos;
                    },
                    30000))
                    << market->Stderr();
            } else {
                x_.Xdotool("key " + c.steps[k]);
                if (last) break;
                ++read;
                ASSERT_TRUE(WaitUntil([&] { return KeyLog(frames).size() >= read; }, 30000));
            }
        }
        ASSERT_TRUE(market->WaitFor(30000));
        EXPECT_FALSE(market->killedBySignal());
        EXPECT_EQ(market->status(), 0) << market->Stderr();
        std::set<std::string> after;
        for (const fs::directory_entry& entry : fs::directory_iterator(run.path() / "DATA"))
            after.insert(entry.path().filename().string());
        EXPECT_EQ(after, before);
        int status = -1;
        const std::string dump = app_tests::Shell(
            "cd " + run.path().string() + " && " + app_tests::TabledumpProgram() + " DATA/MARKET",
            &status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(dump.find("\nSC961,") != std::string::npos, c.stored);
    }
}

// In a dialogue without a save question the first close shows a message;
// a second one while it stands ends the run.
TEST_F(MarketWindow, ClosingTheWindowInADialogueEndsOnASecondClose) {
    RunCopy run;
    std::unique_ptr<MarketProcess> market;
    const unsigned long window = StartAtKeyboard(market, run);
    ASSERT_NE(window, 0u);
    const fs::path frames = run.path() / "f";
    // 4.数据维护 / 1.市场信息备份, a name half typed.
    x_.Xdotool("key 4 1");
    x_.Xdotool("type A:BK");
    ASSERT_TRUE(WaitUntil([&] { return KeyLog(frames).size() >= 6; }, 30000));
    EXPECT_TRUE(x_.Close(window));
    ASSERT_TRUE(WaitUntil(
        [&] {
            return KeyLog(frames).size() >= 7 &&
                   KeyLog(frames)[6].find("\tclose") != std::string::npos;
        },
        30000))
        << market->Stderr();
    EXPECT_FALSE(market->WaitFor(0)) << "the first close only asks";
    EXPECT_TRUE(x_.Close(window));
    ASSERT_TRUE(market->WaitFor(30000));
    EXPECT_FALSE(market->killedBySignal());
    EXPECT_EQ(market->status(), 0) << market->Stderr();
    EXPECT_FALSE(fs::exists(run.path() / "A/BK.DB"));
}

}  // namespace
