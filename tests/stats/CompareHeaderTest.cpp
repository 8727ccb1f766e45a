#include <gtest/gtest.h>

#include <string>

#include "report/ReportTable.h"
#include "stats/CompareHeader.h"

namespace {

struct Lines {
    std::string line[3];
};

Lines Build(const CompareHeaderLayout& layout) {
    char header[3 * kCompareHeaderLineSize];
    BuildCompareHeader(layout, header);
    Lines lines;
    for (int k = 0; k < 3; ++k) lines.line[k] = header + k * kCompareHeaderLineSize;
    return lines;
}

std::string Repeat(const char* piece, int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

TEST(CompareHeader, OneValueFieldByteForByte) {
    const Lines h = Build({8, 1, {"金额", nullptr}, "周  "});
    // Ranges of 12 + 8 bytes, changes of 20.
    EXPECT_EQ(h.line[0], "┏━━━" + Repeat("━", 4) + "┳" + Repeat("━", 10) + "┳" + Repeat("━", 10) +
                             "┳" + Repeat("━", 10) + "┓");
    EXPECT_EQ(h.line[1], "┃      " + std::string(8, ' ') + "┃" + std::string(7, ' ') + "本周  " +
                             std::string(7, ' ') + "┃" + std::string(7, ' ') + "上周  " +
                             std::string(7, ' ') + "┃" + std::string(6, ' ') + "金额变化" +
                             std::string(6, ' ') + "┃");
    EXPECT_EQ(h.line[2], "┣━━┳" + Repeat("━", 4) + "╋" + Repeat("━", 5) + "┳" + Repeat("━", 4) +
                             "╋" + Repeat("━", 5) + "┳" + Repeat("━", 4) + "╋" + Repeat("━", 5) +
                             "┳" + Repeat("━", 4) + "┫");
}

TEST(CompareHeader, TwoValueFieldsByteForByte) {
    const Lines h = Build({10, 2, {"数量", "金额"}, "年度"});
    // Ranges of 12 + 12 + 8 bytes.
    EXPECT_EQ(h.line[0], "┏━━━" + Repeat("━", 5) + "┳" + Repeat("━", 16) + "┳" + Repeat("━", 16) +
                             "┳" + Repeat("━", 10) + "┳" + Repeat("━", 10) + "┓");
    EXPECT_EQ(h.line[1], "┃      " + std::string(10, ' ') + "┃" + std::string(13, ' ') + "本年度" +
                             std::string(13, ' ') + "┃" + std::string(13, ' ') + "上年度" +
                             std::string(13, ' ') + "┃" + std::string(6, ' ') + "数量变化" +
                             std::string(6, ' ') + "┃" + std::string(6, ' ') + "金额变化" +
                             std::string(6, ' ') + "┃");
    const std::string range = Repeat("━", 5) + "┳" + Repeat("━", 5) + "┳" + Repeat("━", 4) + "╋";
    EXPECT_EQ(h.line[2], "┣━━┳" + Repeat("━", 5) + "╋" + range + range + Repeat("━", 5) + "┳" +
                             Repeat("━", 4) + "╋" + Repeat("━", 5) + "┳" + Repeat("━", 4) + "┫");
}

TEST(CompareHeader, OddTitlesAndShortPeriodsStillGiveLinesOfOneLength) {
    // A three-byte title centres with one blank more after it; a period of
    // fewer than four bytes is filled with blanks.
    const Lines h = Build({20, 2, {"ab", "数量金额"}, "期"});
    EXPECT_EQ(h.line[0].size(), h.line[1].size());
    EXPECT_EQ(h.line[1].size(), h.line[2].size());
    EXPECT_NE(h.line[1].find("  ab变化  "), std::string::npos);
}

// The joints of the heading stand where the table's columns meet: the
// report's own top border for the same fields has a joint at every byte
// offset where the heading's last line has one.
TEST(CompareHeader, JointsMeetTheColumnsOfTheResultTable) {
    struct Case {
        const char* groupType;
        int values;
    };
    for (const Case& c : {Case{"A4", 1}, Case{"A10", 2}, Case{"A16", 1}, Case{"A20", 2}}) {
        const int w = ReportColumnWidth(c.groupType);
        const char* titles[2] = {"数量", "金额"};
        const Lines h = Build({w, c.values, {titles[0], titles[1]}, "月  "});
        EXPECT_EQ(h.line[0].size(), h.line[1].size()) << c.groupType;
        EXPECT_EQ(h.line[1].size(), h.line[2].size()) << c.groupType;
        // The table: numbering column, group column, then per range the
        // value columns (A10) and the share (A6), then per value the change
        // (A10) and its ratio (A6).
        std::string table = "┏━━┳" + Repeat("━", w / 2);
        std::vector<const char*> types;
        for (int k = 0; k < 2; ++k) {
            for (int j = 0; j < c.values; ++j) types.push_back("A10");
            types.push_back("A6");
        }
        for (int j = 0; j < c.values; ++j) {
            types.push_back("A10");
            types.push_back("A6");
        }
        for (const char* type : types) table += "┳" + Repeat("━", ReportColumnWidth(type) / 2);
        table += "┓";
        ASSERT_EQ(table.size(), h.line[2].size()) << c.groupType;
        for (std::size_t p = 0; p < table.size(); p += 2) {
            const bool tableJoint = table.compare(p, 2, "━") != 0;
            const bool headingJoint = h.line[2].compare(p, 2, "━") != 0;
            EXPECT_EQ(tableJoint, headingJoint) << c.groupType << " at byte " << p;
            // Line 2's vertical pieces stand on joints of the outer lines.
            if (h.line[1].compare(p, 2, "┃") == 0) {
                EXPECT_TRUE(h.line[0].compare(p, 2, "━") != 0) << c.groupType << " at " << p;
                EXPECT_TRUE(headingJoint) << c.groupType << " at " << p;
            }
        }
    }
}

}  // namespace
