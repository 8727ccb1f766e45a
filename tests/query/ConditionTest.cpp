// Parsing and matching of the three kinds of condition rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "QueryTestSupport.h"
#include "TestMachine.h"
#include "query/Condition.h"
#include "store/Engine.h"

namespace {

using query_test::ErrorLog;
using query_test::Keys;

// The tests write an expression or dates straight into a condition row, call Parse, and ask the
// row's matcher about sample values. Parse turns the typed text into terms or day numbers, and the
// matchers work from those, so Parse has to come first. Text and number cases run from tables,
// where each probe pairs a value with whether the row should select it. Other tests look at the
// stored terms, the error codes and the labels. Date rows need a running engine, which their
// fixture starts and stops.
struct Probe {
    const char* value;
    bool selected;
};

struct TextCase {
    const char* input;
    std::vector<Probe> probes;
    // '0' finds a term anywhere in the value; '1' demands that the whole value equal the term.
    char exact = '0';
};

TEST(TextCondition, ParsesAndMatchesAsTheExamplesSay) {
    // Each term is tested on the value, turned round if negated, and joined to the result so far.
    // "北京&#公司" on 北京贸易公司: the first term is found, the second is found too but negated, so 1 and 0
    // give 0. An empty value contains no term, so it passes a single negated one. "\xD5" and "a"
    // are separate literals because the a would otherwise count as a hex digit of the escape.
    const TextCase cases[] = {
        {"北京|上海", {{"北京市", true}, {"上海", true}, {"天津", false}, {"", false}}},
        {"#北京", {{"北京", false}, {"南京北京路", false}, {"天津", true}, {"", true}}},
        {"北京&#公司", {{"北京商店", true}, {"北京贸易公司", false}, {"上海商店", false}}},
        // Strictly left to right: (A or B) and C, never A or (B and C).
        {"A|B&C", {{"AC", true}, {"BC", true}, {"A", false}, {"C", false}, {"B", false}}},
        {"A&B|C", {{"C", true}, {"AB", true}, {"A", false}}},
        {"", {{"", true}, {"任何值", true}}},
        // Blanks and control characters are dropped; '#' anywhere negates.
        {"北 京", {{"北京", true}, {"北 京", false}}},
        {"北#京", {{"北京", false}, {"上海", true}}},
        {"\x7f空调\t", {{"分体空调器", true}}},
        // Five terms are allowed.
        {"a|b|c|d|e", {{"e", true}, {"f", false}}},
        // Whole-value comparison once the fuzzy switch is off.
        {"北京|上海", {{"北京", true}, {"北京市", false}, {"上海", true}}, '1'},
        {"#北京", {{"北京", false}, {"北京市", true}}, '1'},
        // A Chinese character of the term never matches across two of the
        // value's characters: D5B5 lies inside BFD5 B5F7 (空调) at byte 1.
        {"\xD5\xB5",
         {{"\xBF\xD5\xB5\xF7", false}, {"a\xD5\xB5", true}, {"\xBF\xD5\xD5\xB5", true},
          // Pairs start again after a byte below 0x80: the lone D5 before
          // the a is a character of its own.
          {"\xD5\xD5\xB5", false}, {"\xD5" "a\xD5\xB5", true}, {"\xD5" "a\xD5\xD5\xB5", false}}},
    };
    for (const TextCase& c : cases) {
        // Every case gets a fresh machine. It is declared before the row, so it outlives it.
        testing_support::TestMachine tm;
        TextCondition row(nullptr, 0, "城市");
        std::snprintf(row.input, sizeof row.input, "%s", c.input);
        ASSERT_EQ(row.Parse(), 0) << testing_support::GbToUtf8(c.input);
        // Set after Parse: the switch changes how the terms are compared, not the terms, so no
        // second Parse is needed.
        row.SetExact(c.exact);
        for (const Probe& probe : c.probes) {
            EXPECT_EQ(row.MatchText(probe.value), probe.selected ? 1 : 0)
                << testing_support::GbToUtf8(c.input) << " on \""
                << testing_support::GbToUtf8(probe.value) << "\" exact " << c.exact;
        }
    }
}

TEST(TextCondition, TermsKeepTheirTextConnectorAndNegation) {
    testing_support::TestMachine tm;
    TextCondition row(nullptr, 0, "城市");
    std::snprintf(row.input, sizeof row.input, "%s", "北京&#公司|x");
    ASSERT_EQ(row.Parse(), 0);
    // termCount is the index of the last term, not the number of terms: three terms give 2. A loop
    // over the terms must include it.
    ASSERT_EQ(row.termCount, 2);
    EXPECT_STREQ(row.terms[0].text, "北京");
    // A connector is kept with the term before it and joins that term to the next.
    EXPECT_EQ(row.terms[0].connector, '&');
    EXPECT_EQ(row.terms[0].negate, 0);
    EXPECT_STREQ(row.terms[1].text, "公司");
    EXPECT_EQ(row.terms[1].connector, '|');
    // negate holds the '#' itself, or 0 without one; the sign is not part of the term's text.
    EXPECT_EQ(row.terms[1].negate, '#');
    EXPECT_STREQ(row.terms[2].text, "x");
    // No term follows the last one, so its connector is 0.
    EXPECT_EQ(row.terms[2].connector, 0);
}

struct NumberProbe {
    double value;
    bool selected;
};

struct NumberCase {
    const char* input;
    std::vector<NumberProbe> probes;
};

TEST(NumberCondition, ParsesAndMatchesAsTheExamplesSay) {
    // The close probes bound the precision: "=1.00001" must refuse 1.0. Cut to 32 bits, 4294967296
    // would become 0 and ">4294967296" would select 1.0. In "=1.2.3" the second full stop is
    // skipped and its digit still joins the fraction, giving 1.23.
    const NumberCase cases[] = {
        {"100", {{5, true}, {100, true}, {1e6, true}}},  // no relation: every value
        {">100", {{100, false}, {100.5, true}, {99, false}}},
        {">=100", {{100, true}, {99.99, false}, {101, true}}},
        {"<100", {{100, false}, {99.5, true}}},
        {"<=100", {{100, true}, {100.01, false}}},
        {"=.5", {{0.5, true}, {5, false}}},
        {"#5", {{5, false}, {4, true}}},
        {"#=5", {{5, true}, {4, true}, {6, false}}},  // read like <=5
        {"=3.25", {{3.25, true}, {3.2, false}}},
        {">=100&<=200", {{100, true}, {150, true}, {200, true}, {99, false}, {201, false}}},
        {"<10|>20", {{5, true}, {15, false}, {25, true}}},
        {"<10|>20&<30", {{5, true}, {25, true}, {35, false}}},
        {"=-5", {{5, true}, {-5, false}}},  // the minus sign is ignored
        {"", {{0, true}, {-1, true}}},
        // More than four fraction digits, and integers beyond 32 bits, are
        // read with full precision.
        {"=1.00001", {{1.00001, true}, {1.0, false}}},
        {"=0.123456789", {{0.123456789, true}}},
        {">4294967296", {{4294967297.0, true}, {1.0, false}}},
        // Only the first full stop starts the fraction.
        {"=1.5.", {{1.5, true}, {6, false}}},
        {"=1.2.3", {{1.23, true}}},
    };
    for (const NumberCase& c : cases) {
        testing_support::TestMachine tm;
        NumberCondition row(nullptr, 0, "报价");
        std::snprintf(row.input, sizeof row.input, "%s", c.input);
        ASSERT_EQ(row.Parse(), 0) << c.input;
        for (const NumberProbe& probe : c.probes) {
            EXPECT_EQ(row.MatchNumber(probe.value), probe.selected ? 1 : 0)
                << c.input << " on " << probe.value;
        }
    }
}

TEST(NumberCondition, TermsKeepRelationCodesAndValues) {
    testing_support::TestMachine tm;
    NumberCondition row(nullptr, 0, "报价");
    std::snprintf(row.input, sizeof row.input, "%s", ">=100&<=200|#=5|7");
    ASSERT_EQ(row.Parse(), 0);
    // Four terms, so the last index is 3.
    ASSERT_EQ(row.termCount, 3);
    // '/' stands for >= and '\\' for <=; "#=" gets the same code as <=. A term without a relation
    // keeps 0, which is why a bare number selects every value.
    const char relations[] = {'/', '\\', '\\', 0};
    const char connectors[] = {'&', '|', '|', 0};
    const double values[] = {100, 200, 5, 7};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(row.terms[i].relation, relations[i]) << i;
        EXPECT_EQ(row.terms[i].connector, connectors[i]) << i;
        EXPECT_EQ(row.terms[i].value, values[i]) << i;
    }
}

TEST(Condition, SixTermsGive147AndFailTheParse) {
    testing_support::TestMachine tm;
    tm.InstallDot();
    ErrorLog errors(tm);
    // One key for each of the two error boxes.
    Keys().Key(kKeyEsc, 2).Load();
    TextCondition text(nullptr, 0, "城市");
    std::snprintf(text.input, sizeof text.input, "%s", "a|b|c|d|e|f");
    EXPECT_EQ(text.Parse(), 1);
    NumberCondition number(nullptr, 1, "报价");
    // The limit counts terms whatever joins them, so the sixth after '&' is refused like one after
    // '|'.
    std::snprintf(number.input, sizeof number.input, "%s", "1|2|3|4|5&6");
    EXPECT_EQ(number.Parse(), 1);
    // Each failed Parse reports its error once.
    EXPECT_EQ(errors.codes, (std::vector<int>{147, 147}));
}

class DateConditionTest : public ::testing::Test {
  protected:
    // If the engine fails to start, the assertion keeps the test body from running.
    void SetUp() override {
        tm.InstallDot();
        ASSERT_EQ(EngineInit(), 0);
    }
    void TearDown() override { EngineExit(); }
    // Takes year, month, day, while DateEncode wants month, day, year. The check is an EXPECT
    // because ASSERT can't be used in a function that returns a value.
    static std::int32_t Day(int year, int month, int day) {
        std::int32_t number = 0;
        EXPECT_EQ(DateEncode(month, day, year, &number), 0);
        return number;
    }
    testing_support::TestMachine tm;
};

TEST_F(DateConditionTest, RangeIncludesBothEndsAndEqualDatesSelectOneDay) {
    DateCondition row(nullptr, 0, "填报日期");
    std::snprintf(row.fromText, sizeof row.fromText, "1995.03.01");
    std::snprintf(row.toText, sizeof row.toText, "1995.03.01");
    ASSERT_EQ(row.Parse(), 0);
    EXPECT_EQ(row.MatchDate(Day(1995, 3, 1)), 1);
    // The days just before and just after the range are both refused.
    EXPECT_EQ(row.MatchDate(Day(1995, 2, 28)), 0);
    EXPECT_EQ(row.MatchDate(Day(1995, 3, 2)), 0);

    // Only the second text changes; the next Parse reads both texts again and replaces both day
    // numbers.
    std::snprintf(row.toText, sizeof row.toText, "1996.12.31");
    ASSERT_EQ(row.Parse(), 0);
    EXPECT_EQ(row.from, Day(1995, 3, 1));
    EXPECT_EQ(row.to, Day(1996, 12, 31));
    EXPECT_EQ(row.MatchDate(Day(1996, 12, 31)), 1);
    EXPECT_EQ(row.MatchDate(Day(1997, 1, 1)), 0);
}

TEST_F(DateConditionTest, DatesInTheWrongOrderGive148AndAnImpossibleDateTheEnginesError) {
    ErrorLog errors(tm);
    Keys().Key(kKeyEsc, 2).Load();
    DateCondition row(nullptr, 0, "填报日期");
    std::snprintf(row.fromText, sizeof row.fromText, "1995.03.02");
    std::snprintf(row.toText, sizeof row.toText, "1995.03.01");
    EXPECT_EQ(row.Parse(), 1);
    // The second date stays valid, so the error can only come from the first.
    std::snprintf(row.fromText, sizeof row.fromText, "0000.12.31");
    // Asks the engine for its own code, so the test holds whatever number it uses for an
    // impossible date.
    const int engineError = DateEncode(12, 31, 0, &row.from);
    ASSERT_NE(engineError, 0);
    EXPECT_EQ(row.Parse(), 1);
    EXPECT_EQ(errors.codes, (std::vector<int>{148, engineError}));
}

TEST_F(DateConditionTest, ClearSetsBothDatesToToday) {
    DateCondition row(nullptr, 0, "填报日期");
    // Construction alone fills in both dates; nothing is typed or parsed here.
    EXPECT_STREQ(row.fromText, "1995.06.15");  // the test machine's day
    EXPECT_STREQ(row.toText, "1995.06.15");
    EXPECT_EQ(row.Kind(), '3');
    // The title fills its eight bytes here, so no padding stands before the colon.
    EXPECT_STREQ(row.label, "  填报日期: ");
}

TEST(Condition, LabelsPadTheTitleAndBaseMatchersSelectNothing) {
    testing_support::TestMachine tm;
    TextCondition text(nullptr, 0, "城市");
    NumberCondition number(nullptr, 1, "报价");
    // The title takes four bytes in GB2312 and is padded with four blanks to eight, so the inputs
    // of all rows line up. The two blanks in front leave room for the mark of a set row.
    EXPECT_STREQ(text.label, "  城市    : ");
    EXPECT_STREQ(number.label, "  报价    : ");
    EXPECT_EQ(text.Kind(), '1');
    EXPECT_EQ(number.Kind(), '2');
    // Each kind answers only its own matcher.
    Condition& asText = text;
    Condition& asNumber = number;
    // The wrong matcher answers 0, so a row asked about another type of value selects nothing.
    EXPECT_EQ(asText.MatchNumber(1), 0);
    EXPECT_EQ(asText.MatchDate(1), 0);
    EXPECT_EQ(asNumber.MatchText(""), 0);
    EXPECT_EQ(asNumber.MatchDate(1), 0);
    // SetExact concerns text rows only.
    text.SetExact('1');
    EXPECT_EQ(text.exact, '1');
    text.Clear();
    // Clear also takes back the whole-value switch, so an emptied row finds its terms anywhere in
    // the value again.
    EXPECT_EQ(text.exact, '0');
}

}  // namespace
