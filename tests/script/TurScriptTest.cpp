// The keystroke script tool. This file is compiled with the GB2312 execution
// charset: plain literals are the GB2312 bytes the reader sees, u8 literals
// the UTF-8 text a script source holds.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "TurScript.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tests the script compiler and its inverse, the dump, first in-process and then through the
// command line tool. Tables pair script text with the bytes expected from it, with the error or
// warning it must raise, or with the text a dump must give. Random files then go through dump and
// compile and must come back unchanged, which ties the two directions together. The tool tests
// repeat that round trip through files and check exit statuses. Script sources are UTF-8 while
// compiled text is GB2312, so the small helpers keep the two kinds of literal apart.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Takes the bytes of a plain literal as they are: with the GB2312 execution charset, one Chinese
// character gives two bytes.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Lets an expected result mix key codes, written as numbers, with GB2312 text in one expression.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Added to failed assertions, so that an unexpected refusal shows its line and reason.
std::string ErrorsOf(const turscript::CompileResult& r) {
    std::string all;
    for (const auto& e : r.errors) all += std::to_string(e.line) + ": " + e.message + "\n";
    return all;
}

struct CompileCase {
    const char* what;
    std::string source;
    Bytes bytes;
};

TEST(ScriptCompiler, CompilesEachKindOfItem) {
    // A key is two bytes, low byte first, so 0x1234 becomes 34 12. Movement and function keys have
    // their scan code plus 0x80 in the low byte and zero in the high one: Up is 0x48 + 0x80 =
    // 0xC8. A Chinese character fills one key with its two GB2312 bytes. A caption is its text
    // between 9E 20 and 9F 00, and "bytes" adds single bytes without pairing them.
    const CompileCase cases[] = {
        {"key names",
         "Enter Esc Tab Space Backspace",
         {0x0D, 0, 0x1B, 0, 0x09, 0, 0x20, 0, 0x08, 0}},
        {"movement keys",
         "Up Down Left Right PgUp PgDn Home End Ins Del",
         {0xC8, 0, 0xD0, 0, 0xCB, 0, 0xCD, 0, 0xC9, 0,
          0xD1, 0, 0xC7, 0, 0xCF, 0, 0xD2, 0, 0xD3, 0}},
        {"function keys, case ignored", "f1 F2 f4 F5", {0xBB, 0, 0xBC, 0, 0xBE, 0, 0xBF, 0}},
        {"repeat", "Down*3 0x41*2", {0xD0, 0, 0xD0, 0, 0xD0, 0, 0x41, 0, 0x41, 0}},
        {"raw codes, low byte first", "0x1234 0xD 0x0000", {0x34, 0x12, 0x0D, 0, 0, 0}},
        {"typed ASCII text", "\"a 1\"", {'a', 0, ' ', 0, '1', 0}},
        {"typed Chinese text, one key a character", U8(u8"\"中文\""), B("中文")},
        {"mixed text", U8(u8"\"A中\""), Concat({{'A', 0}, B("中")})},
        {"escapes", "\"\\\"\\\\\\xA5\\xFA\\x0D\"", {'"', 0, '\\', 0, 0xA5, 0xFA, 0x0D, 0}},
        {"caption", U8(u8"caption \"文字\""), Concat({{0x9E, 0x20}, B("文字"), {0x9F, 0x00}})},
        {"empty caption", "caption \"\"", {0x9E, 0x20, 0x9F, 0x00}},
        {"raw bytes", "bytes 0x31 0x0A 0x0", {0x31, 0x0A, 0x00}},
        {"comments, blank lines, CRLF, byte-order mark",
         "\xEF\xBB\xBF# intro\r\n\r\nEnter # done\r\n\"#\" # a hash typed\n",
         {0x0D, 0, '#', 0}},
        {"several lines", "Enter\nEsc\n", {0x0D, 0, 0x1B, 0}},
    };
    for (const CompileCase& c : cases) {
        SCOPED_TRACE(c.what);
        turscript::CompileResult r = turscript::Compile(c.source);
        EXPECT_TRUE(r.ok()) << ErrorsOf(r);
        EXPECT_EQ(r.bytes, c.bytes);
    }
}

struct RefusalCase {
    const char* what;
    std::string source;
    int line;
    std::string message;  // a part of the message
};

TEST(ScriptCompiler, RefusesWhatTheReaderWouldMisread) {
    // One byte more than a caption may hold.
    const std::string caption256(256, 'x');
    const RefusalCase cases[] = {
        {"unknown key", "Enter\nReturn", 2, "unknown key 'Return'"},
        {"high byte 0x0A", "0x0A31", 1, "high byte 0x0A"},
        {"low byte 0x9E", "0x009E", 1, "low byte 0x9E"},
        {"low byte 0x9E in text", "\"\\x9E\\xA1\"", 1, "low byte 0x9E"},
        {"caption over 255 bytes", "caption \"" + caption256 + "\"", 1,
         "caption is 256 bytes, over the limit of 255"},
        {"caption holding 0x9F", "caption \"a\\x9Fb\"", 1, "0x9F"},
        {"caption without text", "caption Enter", 1, "caption needs a quoted text"},
        {"text without GB2312 form", U8(u8"\"a€\""), 1, "no GB2312 form"},
        {"lone double-byte lead", "\"\\xA1a\"", 1, "lone byte 0xA1"},
        {"unterminated text", "\"abc", 1, "unterminated"},
        {"bad escape", "\"\\n\"", 1, "unknown escape"},
        {"bytes with a key", "bytes 0x31 Enter", 1, "bytes takes only 0xHH"},
        {"bytes over 0xFF", "bytes 0x100", 1, "bytes takes only 0xHH"},
        {"code over 16 bits", "0x12345", 1, "unknown key"},
        {"repeat of zero", "Down*0", 1, "bad repeat count"},
        {"repeat over 999", "Down*1000", 1, "bad repeat count"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.what);
        turscript::CompileResult r = turscript::Compile(c.source);
        // Must be an ASSERT: without an error, reading errors[0] below would be out of range.
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.errors[0].line, c.line);
        EXPECT_NE(r.errors[0].message.find(c.message), std::string::npos) << ErrorsOf(r);
    }
}

// Checks both sides of the limit: exactly 2047 bytes pass, and a longer script is told its size
// and its excess.
TEST(ScriptCompiler, RefusesAScriptOver2047BytesSayingByHowMuch) {
    std::string source = "Enter*999 Enter*24 bytes 0x00\n";  // 1023 keys and one byte: 2047
    turscript::CompileResult fits = turscript::Compile(source);
    EXPECT_TRUE(fits.ok()) << ErrorsOf(fits);
    EXPECT_EQ(fits.bytes.size(), 2047u);

    // Adds 26 * 2 + 1 = 53 bytes to the 2047, which gives 2100.
    turscript::CompileResult over = turscript::Compile(source + "Esc*26 bytes 0x00");
    ASSERT_EQ(over.errors.size(), 1u);
    EXPECT_EQ(over.errors[0].line, 0);
    EXPECT_EQ(over.errors[0].message, "script is 2100 bytes, 53 over the limit of 2047");
}

// These captions still compile; the warnings concern only how they will look.
TEST(ScriptCompiler, WarnsAboutCaptionsTheWindowShowsBadly) {
    struct Case {
        const char* what;
        std::string source;
        std::string warning;  // empty: no warning
    };
    // A caption line holds 30 bytes. After 29 letters a Chinese character has its first byte at
    // offset 29 and its second on the next line, while after 30 letters it starts the next line
    // whole. Eight lines hold 8 * 30 = 240 bytes, so byte 241 opens a ninth.
    const Case cases[] = {
        {"character across the first line step",
         U8(u8"caption \"") + std::string(29, 'a') + U8(u8"中\""),
         "ends in the middle of a Chinese character (byte 29)"},
        {"character right after the step", U8(u8"caption \"") + std::string(30, 'a') + U8(u8"中\""),
         ""},
        {"nine lines", "caption \"" + std::string(241, 'a') + "\"", "ninth line"},
        {"eight lines", "caption \"" + std::string(240, 'a') + "\"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        turscript::CompileResult r = turscript::Compile(c.source);
        EXPECT_TRUE(r.ok()) << ErrorsOf(r);
        if (c.warning.empty()) {
            EXPECT_TRUE(r.warnings.empty());
        } else {
            ASSERT_EQ(r.warnings.size(), 1u);
            EXPECT_NE(r.warnings[0].message.find(c.warning), std::string::npos)
                << r.warnings[0].message;
        }
    }
}

struct DumpCase {
    const char* what;
    Bytes bytes;
    std::string text;
};

TEST(ScriptDump, WritesTheReadableForm) {
    // Whatever the compiler could not turn back into the same bytes falls back to "bytes". That
    // goes for a high byte of 0x0A, which it refuses as a key, for a caption whose second byte is
    // not the 0x20 it writes itself, and for a last byte without a partner.
    const DumpCase cases[] = {
        {"named keys with repeats", {0xD0, 0, 0xD0, 0, 0xD0, 0, 0x0D, 0}, "Down*3\nEnter\n"},
        {"typed text", Concat({{'a', 0, '"', 0}, B("中")}), U8(u8"\"a\\\"中\"\n")},
        {"spaces alone", {0x20, 0, 0x20, 0}, "Space*2\n"},
        {"unnamed key", {0x34, 0x12}, "0x1234\n"},
        {"glyph without a Unicode character", {0xA5, 0xFA}, "\"\\xA5\\xFA\"\n"},
        {"caption", Concat({{0x9E, 0x20}, B("文字"), {0x9F, 0x00, 0x1B, 0x00}}),
         U8(u8"caption \"文字\"\nEsc\n")},
        {"line feed rule", {0x31, 0x0A, 0x00}, "bytes 0x31 0x0A 0x00\n"},
        {"caption with another ignored byte",
         {0x9E, 0x41, 'x', 0x9F, 0x00},
         "bytes 0x9E 0x41 0x78\n0x009F\n"},
        {"odd last byte", {0x0D, 0x00, 0x41}, "Enter\nbytes 0x41\n"},
    };
    for (const DumpCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(turscript::Dump(c.bytes), c.text);
    }
}

// Files of every shape, weighted towards the bytes with a meaning to the
// reader, must come back byte for byte from their dump.
TEST(ScriptDump, CompilingTheDumpGivesBackTheFile) {
    // A fixed seed gives the same files on every run, so the round number in a failure message is
    // enough to find the file again.
    std::mt19937 random(12345);
    const std::uint8_t special[] = {0x00, 0x0A, 0x9E, 0x9F, 0x20, 0x22,
                                    0x5C, 0xA1, 0xD6, 0xD0, 0xFE};
    for (int round = 0; round < 400; ++round) {
        // The first 200 rounds stay below 40 bytes, where a failing dump is easy to read and empty
        // files turn up as well. Later ones go up to 2047, the most the compiler accepts; a longer
        // file would be refused for its size alone.
        std::size_t size = random() % (round < 200 ? 40 : 2048);
        Bytes file(size);
        for (std::uint8_t& byte : file) {
            switch (random() % 4) {
                case 0:
                    byte = special[random() % std::size(special)];
                    break;
                case 1:
                    // Gives 0xA1 to 0xFE, the range of GB2312 bytes, so that double-byte
                    // characters form often, and so do lone halves.
                    byte = static_cast<std::uint8_t>(0xA1 + random() % 94);
                    break;
                case 2:
                    // Gives 0x20 to 0x7E, the printable ASCII characters.
                    byte = static_cast<std::uint8_t>(0x20 + random() % 95);
                    break;
                default:
                    // Any byte at all, including those the other cases leave out.
                    byte = static_cast<std::uint8_t>(random());
                    break;
            }
        }
        std::string dump = turscript::Dump(file);
        turscript::CompileResult back = turscript::Compile(dump);
        ASSERT_TRUE(back.ok()) << "round " << round << "\n" << ErrorsOf(back) << dump;
        ASSERT_EQ(back.bytes, file) << "round " << round << "\n" << dump;
    }
}

// Long runs of one key are dumped in repeats the compiler accepts.
TEST(ScriptDump, LongRunsComeBackInRepeatsOfAtMost999) {
    // A space, which could also be typed as text, and the Up key, which can only be named.
    for (std::uint8_t low : {std::uint8_t{0x20}, std::uint8_t{0xC8}}) {
        Bytes file;
        // 1020 keys are more than one repeat of 999 can hold, yet their 2040 bytes still fit into
        // a script.
        for (int i = 0; i < 1020; ++i) {
            file.push_back(low);
            file.push_back(0x00);
        }
        std::string dump = turscript::Dump(file);
        turscript::CompileResult back = turscript::Compile(dump);
        ASSERT_TRUE(back.ok()) << ErrorsOf(back) << dump;
        EXPECT_EQ(back.bytes, file) << dump;
    }
}

// The tool as a process: the sample compiles, dumps and compiles back to the
// same bytes; an oversized script is refused with exit status 1.
std::string ReadFile(const std::filesystem::path& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty
    // string and raises no error.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

int RunShell(const std::string& command) {
    int status = std::system(command.c_str());
    // Gives -1 when the shell did not exit normally, so a crash is not mistaken for one of the
    // tool's own statuses.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Turtool, SampleCompilesAndComesBackFromItsDump) {
    testing_support::TestMachine tm;
    const std::string tool = TURTOOL_PATH;
    // SAMPLE_PATH is joined to the literals around it, so it must be a string literal itself. The
    // single quotes keep a path with spaces in one piece.
    ASSERT_EQ(RunShell(tool + " compile '" SAMPLE_PATH "' a.tur"), 0);
    ASSERT_EQ(RunShell(tool + " dump a.tur > a.txt"), 0);
    // Compiles the dump under a second name, so both results are there to compare.
    ASSERT_EQ(RunShell(tool + " compile a.txt b.tur"), 0);
    const std::string first = ReadFile("a.tur");
    EXPECT_EQ(first, ReadFile("b.tur"));
    // The sample opens with a caption and holds the calculator key.
    ASSERT_GT(first.size(), 2u);
    // The cast is needed where char is signed: 0x9E would otherwise compare as a negative number.
    EXPECT_EQ(static_cast<std::uint8_t>(first[0]), 0x9E);
    // The length 2 is passed because the pattern ends in a zero byte, which would otherwise end
    // the string after 0xBC.
    EXPECT_NE(first.find("\xBC\x00", 0, 2), std::string::npos);
    EXPECT_NE(ReadFile("a.txt").find("caption \""), std::string::npos);
}

TEST(Turtool, RefusesAnOversizedScriptWithExitStatus1) {
    testing_support::TestMachine tm;
    tm.WriteFile("big.txt", "Enter*999\nEnter*51\n");  // 2100 bytes
    // The message goes to the error stream, so that stream is sent to a file for the check below.
    EXPECT_EQ(RunShell(std::string(TURTOOL_PATH) + " compile big.txt big.tur 2> err.txt"), 1);
    EXPECT_NE(ReadFile("err.txt").find("script is 2100 bytes, 53 over the limit of 2047"),
              std::string::npos)
        << ReadFile("err.txt");
    // A refused script must not leave an output file that could be taken for a good one.
    EXPECT_FALSE(std::filesystem::exists("big.tur"));
}

}  // namespace
