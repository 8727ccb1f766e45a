#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace {

using app::Options;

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

TEST(Options, TakesEveryOptionAsSpelt) {
    Options options;
    std::string error;
    ASSERT_TRUE(app::ParseOptions(
        {"--headless", "--speed=2.5", "--frames=out/frames", "--shot=last.png", "--max-keys=40",
         "--live-keys=keys.bin", "--today=1995-06-15", "--printer=p/LPT.TXT"},
        options, error))
        << error;
    EXPECT_TRUE(options.headless);
    EXPECT_EQ(options.speed, 2.5);
    EXPECT_EQ(options.frames, "out/frames");
    EXPECT_EQ(options.shot, "last.png");
    EXPECT_EQ(options.maxKeys, 40);
    EXPECT_EQ(options.liveKeys, "keys.bin");
    ASSERT_TRUE(options.today.has_value());
    EXPECT_EQ(options.today->year, 1995);
    EXPECT_EQ(options.today->month, 6);
    EXPECT_EQ(options.today->day, 15);
    EXPECT_EQ(options.printer, "p/LPT.TXT");
}

TEST(Options, SpeedsThatMeanSomething) {
    const std::pair<const char*, double> cases[] = {
        {"--speed=0", 0.0}, {"--speed=1", 1.0}, {"--speed=10", 10.0}, {"--speed=0.25", 0.25},
        {"--speed=1000000", 1e6}};
    for (const auto& [argument, speed] : cases) {
        Options options;
        std::string error;
        ASSERT_TRUE(app::ParseOptions({argument}, options, error)) << argument;
        EXPECT_EQ(options.speed, speed) << argument;
    }
}

TEST(Options, RefusesAnythingElseWithAMessage) {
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
        "--help",
        "headless",
        "--frames",
        "--max-keys",
        "--today=1995-13-01",
        "",
    };
    for (const char* argument : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(app::ParseOptions({"--headless", argument}, options, error)) << argument;
        EXPECT_FALSE(error.empty()) << argument;
    }
}

}  // namespace
