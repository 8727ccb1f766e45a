/*
 * Checks the command-line parser against tables of arguments. ParseOptions takes the argument
 * list, fills an Options and leaves a message in a string when it refuses. Parses that must
 * succeed are followed by comparisons of the fields, while the refusal table asks only for a false
 * result and a non-empty message. Each parse gets a fresh Options and error string, so nothing
 * carries over from one row to the next. The usage text is checked separately, by searching it for
 * the spelling of the options.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace {

using app::Options;

// An empty argument list is a valid command line, so these values are the defaults that any run
// without options depends on.
TEST(Options, NoneMeansWindowRealPacingAndThePrinterFile) {
    Options options;
    std::string error;
    ASSERT_TRUE(app::ParseOptions({}, options, error));
    EXPECT_FALSE(options.headless);
    EXPECT_EQ(options.speed, 1.0);
    EXPECT_TRUE(options.frames.empty());
    EXPECT_TRUE(options.shot.empty());
    EXPECT_EQ(options.maxKeys, 0);
    EXPECT_TRUE(options.liveKeys.empty());
    EXPECT_FALSE(options.today.has_value());
    EXPECT_EQ(options.printer, "LPT1.PRN");
}

// Each value given here differs from the default checked above, so an option that was accepted but
// not stored would fail its own line.
TEST(Options, TakesEveryOptionAsSpelt) {
    Options options;
    std::string error;
    ASSERT_TRUE(app::ParseOptions(
        {"--headless", "--speed=2.5", "--frames=out/frames", "--shot=last.png", "--max-keys=40",
         "--live-keys=keys.bin", "--today=1995-06-15", "--printer=p/LPT.TXT"},
        options, error))
        << error;
    EXPECT_TRUE(options.headless);
    // Exact comparison works because 2.5 has an exact binary form; a speed such as 0.1 would make
    // this depend on how the parser rounds.
    EXPECT_EQ(options.speed, 2.5);
    EXPECT_EQ(options.frames, "out/frames");
    EXPECT_EQ(options.shot, "last.png");
    EXPECT_EQ(options.maxKeys, 40);
    EXPECT_EQ(options.liveKeys, "keys.bin");
    // This has to be an ASSERT: the lines below dereference the optional, which is undefined when
    // it is empty.
    ASSERT_TRUE(options.today.has_value());
    EXPECT_EQ(options.today->year, 1995);
    EXPECT_EQ(options.today->month, 6);
    EXPECT_EQ(options.today->day, 15);
    EXPECT_EQ(options.printer, "p/LPT.TXT");
}

TEST(Options, HelpVersionKeyboardAndVideo) {
    struct Case {
        std::vector<std::string> arguments;
        bool help, version;
        app::KeyboardMode keyboard;
        std::string video;
    };
    // Rows without a keyboard option expect KeyboardMode::Script, which pins the default mode as
    // well. The last row puts the bare --keyboard after another option, to show that the two
    // combine.
    const Case cases[] = {
        {{"--help"}, true, false, app::KeyboardMode::Script, ""},
        {{"--version"}, false, true, app::KeyboardMode::Script, ""},
        {{"--keyboard"}, false, false, app::KeyboardMode::Live, ""},
        {{"--keyboard=after"}, false, false, app::KeyboardMode::AfterScript, ""},
        {{"--video=demo.mp4", "--keyboard"}, false, false, app::KeyboardMode::Live, "demo.mp4"},
    };
    // All four fields are compared for every row, so an option that also disturbed a neighbouring
    // field would be caught.
    for (const Case& c : cases) {
        Options options;
        std::string error;
        ASSERT_TRUE(app::ParseOptions(c.arguments, options, error)) << c.arguments[0] << error;
        EXPECT_EQ(options.help, c.help) << c.arguments[0];
        EXPECT_EQ(options.version, c.version) << c.arguments[0];
        EXPECT_EQ(options.keyboard, c.keyboard) << c.arguments[0];
        EXPECT_EQ(options.video, c.video) << c.arguments[0];
    }
}

TEST(Options, TheUsageTextNamesEveryOption) {
    const std::string usage = app::UsageText();
    // The placeholders are part of the searched text: renaming F or DIR in the usage text means
    // changing it here too.
    for (const char* option :
         {"--headless", "--speed=F", "--frames=DIR", "--shot=FILE", "--max-keys=N",
          "--live-keys=FILE", "--today=YYYY-MM-DD", "--printer=FILE", "--video=FILE", "--keyboard",
          "--keyboard=after", "--help", "--version"})
        EXPECT_NE(usage.find(option), std::string::npos) << option;
}

TEST(Options, SpeedsThatMeanSomething) {
    // The accepted range includes both ends: 0 and 1000000 pass here, while -1 and 1000001 are in
    // the refusal table below.
    const std::pair<const char*, double> cases[] = {{"--speed=0", 0.0},
                                                    {"--speed=1", 1.0},
                                                    {"--speed=10", 10.0},
                                                    {"--speed=0.25", 0.25},
                                                    {"--speed=1000000", 1e6}};
    for (const auto& [argument, speed] : cases) {
        Options options;
        std::string error;
        ASSERT_TRUE(app::ParseOptions({argument}, options, error)) << argument;
        EXPECT_EQ(options.speed, speed) << argument;
    }
}

TEST(Options, RefusesAnythingElseWithAMessage) {
    // Besides unknown names, the table covers values that are nearly right. 1e3 is refused
    // although 1000 is within range, so exponents are not accepted. 1995-02-29 has the right form
    // but 1995 was no leap year, and 1995-6-15 lacks the leading zero. Options that need a value
    // fail both without "=" and with nothing after it; --headless, --help and --version fail when
    // given one.
    const char* cases[] = {
        "--speed",
        "--speed=",
        "--speed=-1",
        "--speed=fast",
        "--speed=1e3",
        "--speed=1000001",
        "--speed=100000000000000000000000",
        "--speed=1.2.3",
        "--max-keys=0",
        "--max-keys=-5",
        "--max-keys=",
        "--max-keys=ten",
        "--today=1995-6-15",
        "--today=1995-02-29",
        "--today=95-06-15",
        "--today=1995/06/15",
        "--today=",
        "--frames=",
        "--shot=",
        "--live-keys=",
        "--printer=",
        "--headless=1",
        "--Headless",
        "-h",
        "--help=1",
        "--version=2",
        "--keyboard=before",
        "--keyboard=",
        "--video=",
        "headless",
        "--frames",
        "--max-keys",
        "--today=1995-13-01",
        "",
    };
    for (const char* argument : cases) {
        Options options;
        std::string error;
        // A valid option goes first, so one bad argument must fail the whole parse even after a
        // good one was taken.
        EXPECT_FALSE(app::ParseOptions({"--headless", argument}, options, error)) << argument;
        EXPECT_FALSE(error.empty()) << argument;
    }
}

}  // namespace
