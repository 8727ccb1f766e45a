// The installed demonstration script, played to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Scenario.h"
#include "ScreenReader.h"

namespace {

using testing_support::TextIsAt;

// The first label of each pull-down, at the content origin of its window.
const char* const kFirstEntries[5] = {"1.市场信息录入", "1.市场单项查询", "1.市场条件统计",
                                      "1.市场信息备份", "1.日        历"};

bool PullDownOpen(const platform::Framebuffer& fb, int p) {
    const int x = 112 * p + 8, y = 54;
    return TextIsAt(fb, x, y, kFirstEntries[p], 14) || TextIsAt(fb, x, y, kFirstEntries[p], 0);
}

TEST(Demo, InstalledScriptRunsToItsEndShowingEveryPullDown) {
    constexpr std::size_t kGuard = 2000;
    scenario::Scenario s(kGuard);
    ASSERT_TRUE(std::filesystem::exists(s.tm.directory() / "MAKETDOC.TUR"));

    ASSERT_EQ(s.Run(), 0);
    ASSERT_FALSE(s.stopped);
    // The script ends the run itself, long before the guard.
    EXPECT_LT(s.frames.size(), kGuard / 4);
    for (int p = 0; p < 5; ++p) {
        const bool seen = std::any_of(s.frames.begin(), s.frames.end(), [&](const auto& frame) {
            return PullDownOpen(*frame.screen, p);
        });
        EXPECT_TRUE(seen) << "pull-down " << p + 1 << " never shown";
    }
}

}  // namespace
