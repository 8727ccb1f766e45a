// The error box, the yes/no prompt and the error-message table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ScreenReader.h"
#include "TestMachine.h"
#include "UiTestHelpers.h"
#include "screen/Keyboard.h"
#include "screen/SaveHeap.h"
#include "ui/Message.h"

namespace {

using testing_support::ShowsText;
using testing_support::TextAt;
using ui_test::Beeps;
using ui_test::FillPattern;
using ui_test::LoadKeys;
using ui_test::Snapshot;
using ui_test::TakeSnapshot;

// Checks the error box and the yes/no prompt by what they show while waiting, what they return and
// whether the screen comes back. The boxes are gone once the call returns, so a test calls
// CaptureAtFirstKey first, lets the box read its key, and then examines the saved picture through
// WaitingScreen. A test that examines several boxes must clear waiting before each one, or it
// would look at the first picture again.
class MessageTest : public ui_test::PatternedScreenTest {
  protected:
    // Keeps a copy of the screen and cursor as they are when the first
    // script key is read, i.e. while the box waits.
    void CaptureAtFirstKey() {
        // An empty waiting means that no picture has been taken yet, so later keys do not replace
        // the first one.
        tm.onKey = [this](platform::KeySource, std::uint16_t) {
            if (waiting.empty()) {
                waiting = TakeSnapshot(tm.screen());
                cursorWhileWaiting = tm.machine().cursor;
            }
        };
    }
    // The text readers take a Framebuffer, so the saved bytes are copied into one. It needs a
    // captured picture, and the next call overwrites the same buffer.
    const platform::Framebuffer& WaitingScreen() {
        std::memcpy(shown.data(), waiting.data(), waiting.size());
        return shown;
    }

    Snapshot waiting;
    platform::CursorOverlay cursorWhileWaiting;
    platform::Framebuffer shown;
};

// Codes the shared table leaves without a message.
std::set<int> EmptyCodes() {
    std::set<int> codes = {4,   32,  71,  77,  80,  84,  85,  87,  88,  98, 100,
                           106, 107, 113, 115, 116, 119, 131, 132, 134, 135};
    // Both ends are included: {9, 11} stands for 9, 10 and 11.
    const int ranges[][2] = {{9, 11},  {15, 29},   {34, 39},  {42, 69},
                             {90, 93}, {109, 111}, {137, 139}};
    for (const auto& r : ranges)
        for (int c = r[0]; c <= r[1]; ++c) codes.insert(c);
    return codes;
}

TEST(ErrorMessageTable, EveryCodeHasItsMessageOrNone) {
    const std::set<int> empty = EmptyCodes();
    for (int code = 1; code <= 169; ++code) {
        SCOPED_TRACE(testing::Message() << "code " << code);
        // Fails in both directions: when a code listed as empty has a text, and when an unlisted
        // one has none.
        EXPECT_EQ(empty.count(code) == 1, ErrorMessage(code)[0] == '\0');
    }
    struct Case {
        int code;
        const char* text;
    };
    // Codes outside 1 to 169 give an empty string, not null. 65536 + 101 would find the text of
    // 101 if the code were cut to 16 bits.
    const Case cases[] = {
        {1, "驱动器没有准备好"},
        {14, "在单用户方式下工作，但目录是共享的"},
        {101, "到达数据表尾"},
        {130, "数据表是SQL 复制的"},
        {136, "不能用非维护性的副索引修改无键数据表"},
        {140, "内存空间分配错误"},
        {157, "选择器结果错误"},
        {169, "不是系统用户，不能进行此操作"},
        {0, ""},
        {170, ""},
        {-1, ""},
        {65536 + 101, ""},
    };
    for (const Case& c : cases) EXPECT_STREQ(c.text, ErrorMessage(c.code)) << "code " << c.code;
}

TEST_F(MessageTest, ErrorZeroShowsNothingAndTakesNoKey) {
    LoadKeys({'a'});
    EXPECT_EQ(0, ShowError(0));
    EXPECT_TRUE(tm.keysRead.empty());
    EXPECT_TRUE(tm.tones.empty());
    EXPECT_EQ(0, tm.elapsed());
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));
}

TEST_F(MessageTest, ErrorBoxShowsCodeAndMessageBeepsTakesOneKeyAndRestores) {
    LoadKeys({'a', 'b'});
    CaptureAtFirstKey();
    // The code comes back as the result. Two keys are loaded and one is taken; the later ReadKey
    // proves it by returning b.
    EXPECT_EQ(101, ShowError(101));

    ASSERT_EQ(1u, tm.keysRead.size());
    EXPECT_EQ('a', tm.keysRead[0].second);
    EXPECT_EQ(1, Beeps(tm));
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));
    EXPECT_EQ('b', ReadKey());

    const platform::Framebuffer& fb = WaitingScreen();
    EXPECT_TRUE(ShowsText(fb, 184, 350, "错误 ", 12));
    // Cells are 8 pixels wide, so the five cells from 184 end at 224 and the three digits from
    // there end at 248.
    EXPECT_TRUE(ShowsText(fb, 224, 350, "101", 12));
    EXPECT_TRUE(ShowsText(fb, 248, 350, " :", 12));
    EXPECT_TRUE(ShowsText(fb, 280, 350, "到达数据表尾", 12));
    EXPECT_TRUE(ShowsText(fb, 184, 368, "请按任一键继续...", 12));
    // The grey box and its shadow.
    EXPECT_EQ(7, fb.Get(400, 384));
    EXPECT_EQ(0, fb.Get(612, 390));
    EXPECT_EQ(0, fb.Get(300, 400));
}

TEST_F(MessageTest, ErrorBoxShowsEveryCodeWithItsTableText) {
    struct Case {
        int code;
        const char* number;
    };
    const Case cases[] = {{1, "1"},     {4, "4"},     {14, "14"},  {139, "139"},
                          {168, "168"}, {170, "170"}, {999, "999"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        waiting.clear();
        LoadKeys({kKeyEnter});
        CaptureAtFirstKey();
        EXPECT_EQ(c.code, ShowError(c.code));
        const platform::Framebuffer& fb = WaitingScreen();
        EXPECT_TRUE(ShowsText(fb, 224, 350, c.number, 12));
        std::string message = ErrorMessage(c.code);
        // Padding to 40 cells also checks that the rest of the field is blank. Codes 4, 139, 170
        // and 999 have no message and must show 40 blanks.
        message.resize(40, ' ');
        EXPECT_EQ(message, TextAt(fb, 280, 350, 40, 12));
        EXPECT_EQ(before, TakeSnapshot(tm.screen()));
    }
}

// Takes every slot of the save-under store.
void ExhaustSaveHeap() {
    // Tries the largest size first, repeats it after a success and halves it after a failure. The
    // loop ends when a request for one slot fails, since 1 / 2 is 0, so gaps between blocks are
    // used up too.
    for (std::uint32_t size = kSaveHeapSlots; size > 0;) {
        if (SaveHeapAlloc(size) == 0) size /= 2;
    }
}

TEST_F(MessageTest, BoxesThatCannotBeSavedDrawNothingButStillBeepAndWait) {
    ExhaustSaveHeap();
    // The error box takes a, the prompt rejects x and accepts y. The key and tone counts below run
    // on over both calls.
    LoadKeys({'a', 'x', 'y'});
    EXPECT_EQ(101, ShowError(101));
    EXPECT_EQ(1u, tm.keysRead.size());
    EXPECT_EQ(1, Beeps(tm));
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));

    EXPECT_EQ(1, ConfirmYesNo("是否删除", 0));
    EXPECT_EQ(3u, tm.keysRead.size());
    EXPECT_EQ(2, Beeps(tm));  // the rejected 'x'
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));
    EXPECT_FALSE(tm.machine().cursor.Visible());
}

struct AnswerCase {
    const char* name;
    std::vector<KeyCode> keys;
    int answer;
    int beeps;
};

TEST_F(MessageTest, ConfirmAnswersByLetterEscOrEnterAndBeepsAtOtherKeys) {
    // Enter and Esc give 2 although the default here is yes, so a caller can tell them from a
    // letter. Letters are matched by the low byte, so 0x1579 counts as y (0x79). 0x011B beeps
    // although its low byte is 0x1B, so Esc is matched as a whole key code.
    const AnswerCase cases[] = {
        {"y", {'y'}, 1, 0},
        {"Y", {'Y'}, 1, 0},
        {"n", {'n'}, 0, 0},
        {"N", {'N'}, 0, 0},
        {"Enter", {kKeyEnter}, 2, 0},
        {"Esc", {kKeyEsc}, 2, 0},
        {"letter then n", {'a', 'n'}, 0, 1},
        {"keys then Y", {'1', kKeyDown, ' ', 'Y'}, 1, 3},
        {"y with a scan code", {0x1579}, 1, 0},
        {"Esc with a scan code beeps", {0x011B, kKeyEsc}, 2, 1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        tm.tones.clear();
        tm.keysRead.clear();
        LoadKeys(c.keys);
        EXPECT_EQ(c.answer, ConfirmYesNo("是否删除", 1));
        EXPECT_EQ(c.keys.size(), tm.keysRead.size());
        EXPECT_EQ(c.beeps, Beeps(tm));
        EXPECT_EQ(before, TakeSnapshot(tm.screen()));
        EXPECT_FALSE(tm.machine().cursor.Visible());
    }
}

TEST_F(MessageTest, ConfirmShowsPromptWithDefaultLetterAndCursorUnderIt) {
    struct Case {
        int defaultYes;
        const char* prompt;
    };
    // The default is a flag, and 7 prompts with Y just as 1 does. It changes the prompt but not
    // the result, which is 2 for Enter in all three cases.
    const Case cases[] = {
        {0, "是否删除 [Y/N]? N"}, {1, "是否删除 [Y/N]? Y"}, {7, "是否删除 [Y/N]? Y"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        waiting.clear();
        LoadKeys({kKeyEnter});
        CaptureAtFirstKey();
        EXPECT_EQ(2, ConfirmYesNo("是否删除", c.defaultYes));
        const platform::Framebuffer& fb = WaitingScreen();
        EXPECT_TRUE(ShowsText(fb, 184, 274, c.prompt, 12));
        EXPECT_TRUE(cursorWhileWaiting.Visible());
        EXPECT_EQ(15, cursorWhileWaiting.row);
        // The default letter is the 17th byte, drawn at x = 184 + 16 * 8 in
        // text column 39.
        EXPECT_EQ(39, cursorWhileWaiting.column);
        EXPECT_EQ(before, TakeSnapshot(tm.screen()));
    }
}

TEST_F(MessageTest, ConfirmCutsLongTextsAtSeventyBytesWithoutSplittingACharacter) {
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "删";
    struct Case {
        std::string text;
        int keptBytes;
        int visibleCells;  // of the 52 cells inside the box, without a cut character
    };
    // Forty two-byte characters are cut to 35, exactly 70 bytes. With a leading a, 1 + 34 * 2 = 69
    // bytes stay, because byte 70 would be half a character. The box edge splits that text in the
    // same way, so 51 of its 52 cells are compared.
    const Case cases[] = {{forty, 70, 52},
                          {"a" + forty, 69, 51},
                          {std::string(75, 'x'), 70, 52},
                          {std::string(70, 'x'), 70, 52}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " bytes");
        waiting.clear();
        LoadKeys({'n'});
        CaptureAtFirstKey();
        EXPECT_EQ(0, ConfirmYesNo(c.text.c_str(), 0));
        // The end of the prompt lies beyond the visible cells, so the cursor shows where the text
        // was cut: 70 kept bytes give column 101, 69 give 100.
        EXPECT_EQ(c.keptBytes + 9 + 22, cursorWhileWaiting.column);
        const platform::Framebuffer& fb = WaitingScreen();
        const std::string prompt = c.text.substr(0, c.keptBytes) + " [Y/N]? N";
        EXPECT_EQ(prompt.substr(0, c.visibleCells), TextAt(fb, 184, 274, c.visibleCells, 12));
    }
}

TEST_F(MessageTest, ConfirmOpensHelpTopicThreeOnF1) {
    tm.WriteFile("SWHELP.DOC", "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11 yes or no\n12\n13\n");
    // The help takes its closing key from the live keyboard, which leaves y in the script for the
    // prompt. The three reads are F1, the live key and y.
    tm.liveKeys = {0x011B};
    std::string helpLine;
    tm.onKey = [&](platform::KeySource source, std::uint16_t) {
        if (source == platform::KeySource::Live) helpLine = TextAt(tm.screen(), 32, 214, 12, 10);
    };
    LoadKeys({kKeyF1, 'y'});
    EXPECT_EQ(1, ConfirmYesNo("是否删除", 0));
    ASSERT_EQ(3u, tm.keysRead.size());
    EXPECT_EQ(platform::KeySource::Live, tm.keysRead[1].first);
    EXPECT_EQ("11 yes or no", helpLine);
    EXPECT_EQ(0, Beeps(tm));
    EXPECT_EQ(before, TakeSnapshot(tm.screen()));
}

}  // namespace
