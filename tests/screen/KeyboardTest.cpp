/*
 * Feeds byte scripts to ReadKey on a test machine and checks the key codes, the run time each one
 * costs, and the captions and calculator runs that some codes trigger on the way; the beep and
 * cursor services come last. The services take no machine argument, so a test first builds its
 * TestMachine, then loads a script, then reads keys and looks at what the machine recorded. A
 * caption is gone again once ReadKey returns, so tests of its look wrap the machine's clock and
 * inspect the picture taken as the long wait began.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PixelCheck.h"
#include "TestMachine.h"
#include "screen/Keyboard.h"
#include "screen/Screen.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using pixel_check::Snapshot;

// Replaces whatever script was loaded. An empty vector is a script of length 0, from which every
// read gives key 0.
void Load(const Bytes& bytes) { KeyScriptLoadBytes(bytes.data(), static_cast<int>(bytes.size())); }

// Copies the bytes unconverted, so a Chinese literal keeps the byte order of the source encoding:
// 中 has to arrive as 0xD6, 0xD0 for the decoder to give 0xD0D6.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Keeps a copy of the screen at every long wait, so that a caption can be
// looked at while it is up.
class SnapshotClock final : public platform::Clock {
  public:
    explicit SnapshotClock(std::unique_ptr<platform::Clock> inner) : inner_(std::move(inner)) {}
    std::int64_t Now() override { return inner_->Now(); }
    void Sleep(std::uint32_t ms) override {
        // The threshold lets the 300 ms key waits pass and catches the 5000 ms caption wait. The
        // picture is taken before sleeping, while the caption is already drawn.
        if (ms >= 1000) shots.push_back({ms, pixel_check::Take()});
        inner_->Sleep(ms);
    }
    // One entry per long wait, in order. Tests expect exactly one per caption, so a caption split
    // into several long sleeps would fail them.
    std::vector<std::pair<std::uint32_t, Snapshot>> shots;

  private:
    std::unique_ptr<platform::Clock> inner_;
};

SnapshotClock& InstallSnapshotClock(testing_support::TestMachine& tm) {
    // The wrapper takes over the machine's own clock, so run time still advances there and
    // tm.elapsed() keeps counting.
    auto clock = std::make_unique<SnapshotClock>(std::move(tm.machine().clock));
    // Taken before the pointer moves into the machine. Moving a unique_ptr leaves the object where
    // it is, so the reference holds as long as the machine keeps this clock.
    SnapshotClock& ref = *clock;
    tm.machine().clock = std::move(clock);
    return ref;
}

// The expected keys may run past the end of the script; those extra reads must give 0.
struct DecodeCase {
    const char* what;
    Bytes script;
    std::vector<KeyCode> keys;
};

TEST(KeyReader, DecodesKeysOfTheScriptEachAfter300Ms) {
    // A key is two bytes, low byte first. In 0x31, 0x0A, 0x00 the high byte would be 0x0A, so it
    // is passed over and 0x00 taken instead, giving 0x0031, and the next key starts at 0x32. A
    // last byte without a partner gets the high byte 0.
    const DecodeCase cases[] = {
        {"Enter", {0x0D, 0x00}, {kKeyEnter, 0}},
        {"Up", {0xC8, 0x00}, {kKeyUp, 0}},
        {"Chinese character, first byte low", Text("中"), {0xD0D6, 0}},
        {"line feed in the high byte is skipped", {0x31, 0x0A, 0x00, 0x32, 0x00}, {0x0031, 0x0032}},
        {"line feed as a low byte is a key", {0x0A, 0x00, 0x0D, 0x00}, {0x000A, kKeyEnter}},
        {"low byte 0xBC with a high byte is not F2", {0xBC, 0xA1}, {0xA1BC, 0}},
        {"empty script", {}, {0, 0, 0}},
        {"odd last byte", {0x41, 0x00, 0x42}, {0x0041, 0x0042, 0}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TestMachine tm;
        Load(c.script);
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(ReadKey(), c.keys[i]) << "key " << i;
            // Reads past the end wait too: the third key of the empty script comes at 900 ms.
            EXPECT_EQ(tm.elapsed(), 300 * static_cast<std::int64_t>(i + 1));
        }
        ASSERT_EQ(tm.keysRead.size(), c.keys.size());
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_EQ(tm.keysRead[i].first, platform::KeySource::Script);
            EXPECT_EQ(tm.keysRead[i].second, c.keys[i]);
        }
        EXPECT_TRUE(tm.programsRun.empty());
    }
}

TEST(KeyReader, MissingScriptFileGivesKeyZeroForeverAt300MsEach) {
    testing_support::TestMachine tm;
    Load(Text("AB"));  // whatever was loaded before is dropped
    KeyScriptLoad();
    // Had the earlier bytes survived, the first key would be 0x4241.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(ReadKey(), 0);
    EXPECT_EQ(tm.elapsed(), 1500);
}

TEST(KeyReader, LoadsOnly2047BytesOfTheScript) {
    Bytes file;
    for (int i = 0; i < 1500; ++i) file.insert(file.end(), {0x41, 0x42});  // 3000 bytes
    for (bool fromFile : {true, false}) {
        SCOPED_TRACE(fromFile ? "KeyScriptLoad" : "KeyScriptLoadBytes");
        testing_support::TestMachine tm;
        if (fromFile) {
            tm.WriteFile("MAKETDOC.TUR", file);
            KeyScriptLoad();
        } else {
            Load(file);
        }
        // These 1023 keys use bytes 0 to 2045. Byte 2046, a 0x41, is the last one loaded and has
        // no partner.
        for (int i = 0; i < 1023; ++i) ASSERT_EQ(ReadKey(), 0x4241) << "key " << i;
        // Byte 2047 was not loaded: the last key has lost its high byte.
        EXPECT_EQ(ReadKey(), 0x0041);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadKey(), 0);
    }
}

// A script filling the whole buffer that ends in the middle of an item: the
// reader stops at the end of the buffer (AddressSanitizer watches the rest).
TEST(KeyReader, ItemsCutByTheEndOfTheBufferNeverReadBeyondIt) {
    struct Case {
        const char* what;
        Bytes tail;
        std::vector<KeyCode> keys;
    };
    // In the second case 0x31, 0x0A, 0x32 gives 0x3231; then 0x33 meets a line feed as the last
    // byte, and skipping it leaves nothing to read, so the high byte is 0.
    const Case cases[] = {
        {"key starting on the last loaded byte", {0x31, 0x0A, 0x32}, {0x3231, 0, 0}},
        {"line feed rule on the last loaded byte",
         {0x31, 0x0A, 0x32, 0x33, 0x0A},
         {0x3231, 0x0033, 0}},
        {"caption without its end", {0x9E, 0x20, 'a'}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TestMachine tm;
        Bytes script;
        while (script.size() + c.tail.size() < kKeyScriptLoadLimit) script.push_back(0x00);
        script.insert(script.end(), c.tail.begin(), c.tail.end());
        ASSERT_EQ(script.size(), static_cast<std::size_t>(kKeyScriptLoadLimit));
        // A tail of 3 bytes leaves 2044 bytes of padding, read as 1022 zero keys. An odd prefix
        // would pair the last padding byte with the first tail byte and shift every key after it.
        const int prefix = kKeyScriptLoadLimit - static_cast<int>(c.tail.size());
        ASSERT_EQ(prefix % 2, 0) << "the tail must start on a key";
        Load(script);
        const int zeros = prefix / 2;
        for (int i = 0; i < zeros; ++i) ASSERT_EQ(ReadKey(), 0);
        for (KeyCode key : c.keys) EXPECT_EQ(ReadKey(), key);
    }
}

// `cells` blank 8-pixel cells in colour bg from (x, y).
testing::AssertionResult CellsBlank(int x, int y, int cells, int bg) {
    for (int i = 0; i < cells; ++i) {
        testing::AssertionResult r = pixel_check::CellBlank(x + 8 * i, y, 8, bg);
        if (!r) return r;
    }
    return testing::AssertionSuccess();
}

// Caption window: frame at (8, 216), 272 x 144, colour 3, ridge with shadow;
// line k of the text at (8 + 8 + 16, 216 + 8 + 18k), 30 cells, fg 10 on 3.
constexpr int kLineX = 32, kLineY = 224;

TEST(KeyReader, CaptionIsShownFor5SecondsThenTheKeyAfterItIs0x9F) {
    testing_support::TestMachine tm;
    SnapshotClock& clock = InstallSnapshotClock(tm);
    tm.screen().Clear(1);
    // 0x9E opens a caption, the byte after it is ignored, and the text runs up to 0x9F. That end
    // byte is not used up: with the 0x00 behind it, it forms the next key, 0x009F.
    Load(Concat({{0x9E, 0x20}, Text("Hello"), {0x9F, 0x00, 0x0D, 0x00}}));

    EXPECT_EQ(ReadKey(), 0x009F);
    EXPECT_EQ(tm.elapsed(), 300 + 5000);
    EXPECT_EQ(ReadKey(), kKeyEnter);
    EXPECT_EQ(tm.elapsed(), 300 + 5000 + 300);

    ASSERT_EQ(clock.shots.size(), 1u);
    EXPECT_EQ(clock.shots[0].first, 5000u);
    // The caption has already been taken down, so its picture is put back on the screen for the
    // pixel checks.
    pixel_check::Put(clock.shots[0].second);
    auto& s = tm.screen();
    EXPECT_EQ(s.Get(8 + 5, 216 + 5), 3);     // body
    EXPECT_EQ(s.Get(9, 216), 3);             // outer ring, odd pixel: frame colour
    EXPECT_EQ(s.Get(10, 216), 15);           // outer ring of a ridge is white on top
    EXPECT_EQ(s.Get(8 + 272 + 2, 300), 0);   // shadow
    EXPECT_EQ(s.Get(8 + 272 + 10, 300), 1);  // beyond the shadow: untouched
    const char* text = "Hello";
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(pixel_check::CellShows(kLineX + 8 * i, kLineY, AsciiGlyph(text[i]), 1, 10, 3));
    EXPECT_TRUE(CellsBlank(kLineX + 8 * 5, kLineY, 25, 3));
}

TEST(KeyReader, CaptionScreenIsGivenBackAfterwards) {
    testing_support::TestMachine tm;
    // On a plain screen, a pixel that was not restored could go unnoticed; the pattern makes it
    // differ.
    pixel_check::FillPattern();
    const Snapshot before = pixel_check::Take();
    Load(Concat({{0x9E, 0x20}, Text("Hello"), {0x9F, 0x00}}));
    EXPECT_EQ(ReadKey(), 0x009F);
    EXPECT_TRUE(pixel_check::SameScreen(before, pixel_check::Take()));
}

// The key after a caption is noted while the caption still stands, so the
// frame written for it shows the caption; the key after that does not.
TEST(KeyReader, KeyAfterACaptionIsNotedWhileTheCaptionShows) {
    testing_support::TestMachine tm;
    std::vector<int> bodyAtKey;
    // (13, 221) lies 5 pixels inside the caption window: 3 while it stands, 0 on the bare screen.
    tm.onKey = [&](platform::KeySource, std::uint16_t) { bodyAtKey.push_back(tm.screen().Get(13, 221)); };
    Load(Concat({{0x9E, 0x20}, Text("Hello"), {0x9F, 0x00, 0x0D, 0x00}}));
    EXPECT_EQ(ReadKey(), 0x009F);
    EXPECT_EQ(ReadKey(), kKeyEnter);
    EXPECT_EQ(bodyAtKey, (std::vector<int>{3, 0}));
}

TEST(KeyReader, LongCaptionRunsOver30ByteLinesAndIsCutAt255Bytes) {
    struct Case {
        int length;
        int lastLine;  // index of the last line drawn
    };
    for (Case c : {Case{45, 1}, Case{60, 2}, Case{255, 8}, Case{300, 8}}) {
        SCOPED_TRACE("caption of " + std::to_string(c.length) + " bytes");
        testing_support::TestMachine tm;
        SnapshotClock& clock = InstallSnapshotClock(tm);
        std::string caption;
        // The codes run from '!' to 'z', so the text holds no blank that would look like a missing
        // cell and no 0x9F that would end it early.
        for (int i = 0; i < c.length; ++i) caption += static_cast<char>('!' + i % 90);
        // Text beyond the cut must still be consumed up to 0x9F, or its bytes would come back as
        // keys before 0x009F and Esc.
        Load(Concat({{0x9E, 0x20}, Text(caption), {0x9F, 0x00, 0x1B, 0x00}}));
        EXPECT_EQ(ReadKey(), 0x009F);
        EXPECT_EQ(ReadKey(), kKeyEsc);
        ASSERT_EQ(clock.shots.size(), 1u);
        pixel_check::Put(clock.shots[0].second);

        const int shown = c.length < 255 ? c.length : 255;
        for (int k = 0; k <= c.lastLine; ++k) {
            const int y = kLineY + 18 * k;
            const int first = 30 * k;
            const int count = shown - first < 30 ? shown - first : 30;
            if (count == 0) {
                // A length that is a multiple of 30 still draws one more, empty line.
                EXPECT_TRUE(CellsBlank(kLineX, y, 30, 3)) << "line " << k;
                continue;
            }
            EXPECT_TRUE(pixel_check::CellShows(kLineX, y, AsciiGlyph(caption[first]), 1, 10, 3))
                << "line " << k;
            EXPECT_TRUE(pixel_check::CellShows(kLineX + 8 * (count - 1), y,
                                               AsciiGlyph(caption[first + count - 1]), 1, 10, 3))
                << "line " << k;
            if (count < 30) {
                EXPECT_TRUE(CellsBlank(kLineX + 8 * count, y, 30 - count, 3));
            }
        }
        if (c.lastLine < 7) {
            // No line after the last: the body colour only.
            EXPECT_TRUE(CellsBlank(kLineX, kLineY + 18 * (c.lastLine + 1), 30, 3));
        }
    }
}

TEST(KeyReader, CaptionBlockEndsAtTheIgnoredByteWhenThatIs0x9F) {
    testing_support::TestMachine tm;
    SnapshotClock& clock = InstallSnapshotClock(tm);
    // The 0x9F stands in the ignored position, yet it ends the block and starts the key 0x009F.
    // The caption is empty but still gets its window and its wait.
    Load({0x9E, 0x9F, 0x00, 0x0D, 0x00});
    EXPECT_EQ(ReadKey(), 0x009F);
    EXPECT_EQ(ReadKey(), kKeyEnter);
    ASSERT_EQ(clock.shots.size(), 1u);
    pixel_check::Put(clock.shots[0].second);
    EXPECT_TRUE(CellsBlank(kLineX, kLineY, 30, 3));
}

TEST(KeyReader, F2RunsTheCalculatorInItsWindowAndIsNeverReturned) {
    testing_support::TestMachine tm;
    pixel_check::FillPattern();
    const Snapshot before = pixel_check::Take();
    CursorSet(15, 40, 0x0E);
    // Both start with the value the checks reject, so the test fails if the callback does not run.
    int bodyColour = -1;
    bool cursorShownMeanwhile = true;
    tm.onRun = [&](const std::string&) {
        bodyColour = tm.screen().Get(120 + 100, 118 + 100);
        cursorShownMeanwhile = tm.machine().cursor.Visible();
        return false;  // a calculator that cannot be started is not reported
    };
    // One ReadKey call has to get through both F2 keys, running the calculator twice, before it
    // returns Esc.
    Load({0xBC, 0x00, 0xBC, 0x00, 0x1B, 0x00});

    EXPECT_EQ(ReadKey(), kKeyEsc);
    EXPECT_EQ(tm.programsRun, (std::vector<std::string>{"calculat.com", "calculat.com"}));
    EXPECT_EQ(bodyColour, 3);
    EXPECT_FALSE(cursorShownMeanwhile);
    // The F2 keys are noted by the machine even though the caller does not receive them.
    ASSERT_EQ(tm.keysRead.size(), 3u);
    EXPECT_EQ(tm.keysRead[0].second, kKeyF2);
    EXPECT_EQ(tm.keysRead[1].second, kKeyF2);
    EXPECT_EQ(tm.keysRead[2].second, kKeyEsc);
    EXPECT_TRUE(pixel_check::SameScreen(before, pixel_check::Take()));
    EXPECT_EQ(CursorGetPosition(), 15 * 256 + 40);
    EXPECT_EQ(CursorGetShape(), 0x0E);
}

TEST(Beep, PlaysEightAlternatingTonesOf30Ms) {
    testing_support::TestMachine tm;
    Beep();
    // Two entries per tone: its start, then 0 Hz for silence.
    ASSERT_EQ(tm.tones.size(), 16u);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(tm.tones[2 * i].hertz, i % 2 == 0 ? 1318 : 659) << "tone " << i;
        EXPECT_EQ(tm.tones[2 * i].at, 30 * i) << "tone " << i;
        EXPECT_EQ(tm.tones[2 * i + 1].hertz, 0) << "tone " << i;
        // Silence falls at the moment the next tone starts: tone 0 stops at 30 ms and tone 1
        // begins at 30 ms.
        EXPECT_EQ(tm.tones[2 * i + 1].at, 30 * i + 30) << "tone " << i;
    }
    EXPECT_EQ(tm.elapsed(), 240);
}

TEST(Cursor, ServicesSetTheShapeAndPositionTheDisplayShows) {
    testing_support::TestMachine tm;
    platform::CursorOverlay& cursor = tm.machine().cursor;

    CursorShow();
    EXPECT_EQ(cursor.startLine, 0x10);
    EXPECT_EQ(cursor.endLine, 0);
    EXPECT_TRUE(cursor.Visible());
    // The shape is the start line alone; a hidden cursor has both lines at 0.
    EXPECT_EQ(CursorGetShape(), 0x10);

    CursorHide();
    EXPECT_EQ(cursor.startLine, 0);
    EXPECT_EQ(cursor.endLine, 0);
    EXPECT_FALSE(cursor.Visible());

    CursorMove(15, 41);
    EXPECT_EQ(cursor.row, 15);
    EXPECT_EQ(cursor.column, 41);
    EXPECT_EQ(CursorGetPosition(), 15 * 256 + 41);

    // A nonzero end line first, so that CursorSet can be seen to reset it.
    cursor.endLine = 7;
    CursorSet(3, 70, 0x0D);
    EXPECT_EQ(CursorGetPosition(), 3 * 256 + 70);
    EXPECT_EQ(cursor.startLine, 0x0D);
    EXPECT_EQ(cursor.endLine, 0);
}

TEST(Cursor, SaveHidesAndRestorePutsPositionAndShapeBack) {
    testing_support::TestMachine tm;
    CursorSet(12, 34, 0x10);
    CursorState* saved = CursorSave();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->row, 12);
    EXPECT_EQ(saved->column, 34);
    // Hiding sets the start line to 0, so the shape has to be saved before the cursor is hidden.
    EXPECT_EQ(saved->startLine, 0x10);
    EXPECT_FALSE(tm.machine().cursor.Visible());
    EXPECT_EQ(CursorGetPosition(), 12 * 256 + 34);  // hiding leaves the position

    // Moves the hidden cursor away, so that the restore has a position to bring back.
    CursorMove(1, 2);
    CursorRestore(saved);
    EXPECT_EQ(CursorGetPosition(), 12 * 256 + 34);
    EXPECT_EQ(CursorGetShape(), 0x10);
    EXPECT_TRUE(tm.machine().cursor.Visible());
}

}  // namespace
