/*
 * Translates between a readable key script and the byte stream that plays it, in both directions.
 * Compiling cuts the source into lines and tokens and appends the bytes of keys, typed text,
 * captions and raw values to one result, gathering errors and warnings by line so that later lines
 * are still looked at. Dumping walks the bytes, holds back keys that may belong together and
 * writes them as text, as repeated names or as raw bytes where no readable form fits. A key takes
 * two bytes, low byte first, and a caption is a marked block; both directions rely on the same
 * markers and key table, so a change to either affects both.
 */
#include "TurScript.h"

#include <iconv.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace turscript {

namespace {

struct KeyName {
    const char* name;
    std::uint16_t code;
};

// Serves both directions: names are matched without regard to case, and a code found here is
// dumped by its name. These codes have a zero high byte, so Up becomes the bytes C8 00. A key that
// is not listed can be written as a hex code.
constexpr KeyName kKeyNames[] = {
    {"Enter", 0x0D}, {"Esc", 0x1B},  {"Tab", 0x09},  {"Space", 0x20}, {"Backspace", 0x08},
    {"Up", 0xC8},    {"Down", 0xD0}, {"Left", 0xCB}, {"Right", 0xCD}, {"PgUp", 0xC9},
    {"PgDn", 0xD1},  {"Home", 0xC7}, {"End", 0xCF},  {"Ins", 0xD2},   {"Del", 0xD3},
    {"F1", 0xBB},    {"F2", 0xBC},   {"F4", 0xBE},   {"F5", 0xBF},
};

// A caption block is 9E, 20, the text, 9F, 00. The line feed constant is tested against the high
// byte of a key, not against the script's own line ends.
constexpr std::uint8_t kCaptionStart = 0x9E;
constexpr std::uint8_t kCaptionEnd = 0x9F;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kCaptionIgnored = 0x20;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter: tolower is undefined for the negative values a signed char can take.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Returns null for an unlisted code; the dump then falls back to four hex digits.
const char* NameOf(std::uint16_t code) {
    for (const KeyName& k : kKeyNames)
        if (k.code == code) return k.name;
    return nullptr;
}

std::optional<std::uint16_t> CodeOfName(std::string_view name) {
    for (const KeyName& k : kKeyNames)
        if (EqualsIgnoringCase(name, k.name)) return k.code;
    return std::nullopt;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "0x" followed by 1..maxDigits hex digits.
std::optional<unsigned> ParseHex(std::string_view text, std::size_t maxDigits) {
    // The minimum of three characters guarantees at least one digit after the prefix.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    std::string_view digits = text.substr(2);
    // The digit limit keeps the result within the caller's type: two digits for a byte, four for a
    // key code. "0x1C" gives 1 * 16 + 12 = 28.
    if (digits.size() > maxDigits) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        int v = HexValue(c);
        if (v < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(v);
    }
    return value;
}

// The fixed "0x" prefix is relied on by Quote, which cuts off the first two characters to build a
// \xHH escape.
std::string Hex2(unsigned byte) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%02X", byte & 0xFF);
    return buffer;
}

std::string Hex4(unsigned code) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%04X", code & 0xFFFF);
    return buffer;
}

// One iconv conversion descriptor, closed on scope exit.
class Converter {
  public:
    // A failed iconv_open is kept as the value -1 and makes Convert return nothing, so callers
    // treat it like a character that cannot be converted.
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    // A copy would close the same descriptor twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts the whole input or returns nothing.
    std::optional<std::string> Convert(std::string_view in) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
        // Puts the descriptor back in its initial state, since an earlier call may have stopped
        // halfway through its input.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        // Large enough for both directions in one call: a two-byte GB2312 character needs at most
        // three bytes of UTF-8 and gets 2 * 4 + 8 = 16.
        std::string out(in.size() * 4 + 8, '\0');
        // iconv takes a non-const pointer but doesn't write to the input.
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        char* outPtr = out.data();
        std::size_t outLeft = out.size();
        if (iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        // A null input makes iconv write out whatever a stateful encoding still has to emit.
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            return std::nullopt;
        // outLeft is the unused room: 16 bytes with 13 left over shrink to the 3 written.
        out.resize(out.size() - outLeft);
        return out;
    }

  private:
    iconv_t cd_;
};

struct Token {
    // Keeps the quoted text "Enter", which is typed letter by letter, apart from the bare word
    // Enter, which is a key.
    bool isString;
    std::string text;  // a string token's content still has its escapes
};

class Compiler {
  public:
    // Meant for one call per object, because the result is moved out at the end. A leading UTF-8
    // byte order mark is dropped so that it doesn't become part of the first word.
    CompileResult Run(std::string_view source) {
        if (source.substr(0, 3) == "\xEF\xBB\xBF") source.remove_prefix(3);
        int lineNumber = 0;
        while (!source.empty()) {
            std::size_t end = source.find('\n');
            std::string_view line = source.substr(0, end);
            // A last line without a line feed is compiled too, and a final line feed doesn't
            // produce an extra empty line.
            source = end == std::string_view::npos ? std::string_view() : source.substr(end + 1);
            line_ = ++lineNumber;
            CompileLine(line);
        }
        if (result_.bytes.size() > static_cast<std::size_t>(kScriptLimit))
            result_.errors.push_back({0, SizeMessage(result_.bytes.size())});
        return std::move(result_);
    }

  private:
    void Error(std::string message) { result_.errors.push_back({line_, std::move(message)}); }
    void Warning(std::string message) { result_.warnings.push_back({line_, std::move(message)}); }

    // Returns false after reporting an unclosed text, and the caller then drops the whole line,
    // including tokens already found. A carriage return counts as a blank, so CRLF sources work.
    bool Tokenize(std::string_view line, std::vector<Token>& tokens) {
        std::size_t i = 0;
        while (i < line.size()) {
            char c = line[i];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++i;
            } else if (c == '#') {
                break;
            } else if (c == '"') {
                std::string text;
                ++i;
                bool closed = false;
                while (i < line.size()) {
                    // The backslash and the character after it are taken together, so an escaped
                    // quote doesn't end the text. Decode resolves the pair later.
                    if (line[i] == '\\' && i + 1 < line.size()) {
                        text += line[i];
                        text += line[i + 1];
                        i += 2;
                    } else if (line[i] == '"') {
                        closed = true;
                        ++i;
                        break;
                    } else {
                        text += line[i++];
                    }
                }
                if (!closed) {
                    Error("unterminated text");
                    return false;
                }
                tokens.push_back({true, std::move(text)});
            } else {
                std::size_t start = i;
                // A quote or # also ends a word, so Enter"abc" gives two tokens even without a
                // space.
                while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' &&
                       line[i] != '"' && line[i] != '#')
                    ++i;
                tokens.push_back({false, std::string(line.substr(start, i - start))});
            }
        }
        return true;
    }

    // The GB2312 bytes of a quoted text, escapes resolved.
    std::optional<std::string> Decode(std::string_view text) {
        std::string out;
        std::size_t i = 0;
        while (i < text.size()) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            if (c == '\\') {
                // The zero stands for a backslash with nothing after it and leads to the
                // unknown-escape error.
                char what = i + 1 < text.size() ? text[i + 1] : '\0';
                if (what == '"' || what == '\\') {
                    out += what;
                    i += 2;
                } else if (what == 'x' && i + 3 < text.size() && HexValue(text[i + 2]) >= 0 &&
                           HexValue(text[i + 3]) >= 0) {
                    // \xD6 gives 13 * 16 + 6 = 214. Such a byte bypasses the character conversion,
                    // which lets a text hold bytes that have no character of their own.
                    out += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
                    i += 4;
                } else {
                    Error("unknown escape in text (use \\\" \\\\ or \\xHH)");
                    return std::nullopt;
                }
            } else if (c < 0x80) {
                out += static_cast<char>(c);
                ++i;
            } else {
                // The lead byte gives the length of the UTF-8 character. A stray continuation byte
                // gets length 1 and fails in the conversion, and substr stops at the end of a
                // truncated text.
                std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                std::string_view character = text.substr(i, length);
                std::optional<std::string> gb = toGb_.Convert(character);
                // A GB2312 character outside ASCII is two bytes, so another length is refused
                // along with a failed conversion.
                if (!gb || gb->size() != 2) {
                    Error("'" + std::string(character) + "' has no GB2312 form");
                    return std::nullopt;
                }
                out += *gb;
                i += length;
            }
        }
        return out;
    }

    // Checks the two byte positions that would derail the stream: the low byte comes first, where
    // a caption marker is looked for, and the high byte second. Values given with the bytes word
    // don't pass through here.
    bool CheckKey(std::uint16_t code) {
        if ((code & 0xFF) == kCaptionStart) {
            Error("key " + Hex4(code) + " has low byte 0x9E, which would start a caption");
            return false;
        }
        if ((code >> 8) == kLineFeed) {
            Error("key " + Hex4(code) + " has high byte 0x0A, which the reader skips");
            return false;
        }
        return true;
    }

    void EmitKey(std::uint16_t code) {
        result_.bytes.push_back(static_cast<std::uint8_t>(code & 0xFF));
        result_.bytes.push_back(static_cast<std::uint8_t>(code >> 8));
    }

    // Turns one text into keys: an ASCII byte becomes a key with high byte 0, a double-byte
    // character a single key. The bytes D6 D0 form the code 0xD0D6, which EmitKey writes as D6 D0
    // again. Keys before a faulty one have already been added to the result.
    void TypedText(const std::string& text) {
        std::optional<std::string> bytes = Decode(text);
        if (!bytes) return;
        const std::string& b = *bytes;
        for (std::size_t i = 0; i < b.size(); ++i) {
            unsigned low = static_cast<unsigned char>(b[i]);
            unsigned high = 0;
            if (low >= 0x80) {
                // Converted characters bring two high bytes, so a lone one comes from a \xHH
                // escape.
                if (i + 1 >= b.size() || static_cast<unsigned char>(b[i + 1]) < 0x80) {
                    Error("lone byte " + Hex2(low) + " in text: a double-byte key needs two");
                    return;
                }
                high = static_cast<unsigned char>(b[++i]);
            }
            std::uint16_t code = static_cast<std::uint16_t>(low | (high << 8));
            if (!CheckKey(code)) return;
            EmitKey(code);
        }
    }

    // The checks that can refuse a caption come before the first byte is written, so a refused
    // caption leaves no half-finished block in the result.
    void Caption(const std::string& text) {
        std::optional<std::string> bytes = Decode(text);
        if (!bytes) return;
        const std::string& b = *bytes;
        if (b.size() > static_cast<std::size_t>(kCaptionLimit)) {
            Error("caption is " + std::to_string(b.size()) + " bytes, over the limit of " +
                  std::to_string(kCaptionLimit));
            return;
        }
        for (char c : b) {
            // A 0x9F in the text would end the block early. The dump's caption check refuses a
            // zero byte too, so both sides agree on what a caption may hold.
            if (c == '\0' || static_cast<unsigned char>(c) == kCaptionEnd) {
                Error("caption text may not hold the byte " + Hex2(static_cast<unsigned char>(c)));
                return;
            }
        }
        // Eight lines fit the caption window; a ninth is drawn below its
        // saved area and stays on the screen after the window is gone.
        if (b.size() > static_cast<std::size_t>(8 * kCaptionLineBytes))
            Warning("caption is " + std::to_string(b.size()) + " bytes; beyond " +
                    std::to_string(8 * kCaptionLineBytes) +
                    " its ninth line falls below the caption window");
        // The caption window cuts lines at fixed 30-byte steps; a Chinese
        // character across a step shows as garbage on both lines.
        for (std::size_t i = 0; i < b.size();) {
            bool wide = static_cast<unsigned char>(b[i]) >= 0x80 && i + 1 < b.size() &&
                        static_cast<unsigned char>(b[i + 1]) >= 0x80;
            if (wide && (i + 1) % kCaptionLineBytes == 0)
                Warning("caption line " + std::to_string((i + 1) / kCaptionLineBytes) +
                        " ends in the middle of a Chinese character (byte " + std::to_string(i) +
                        "); pad with a space before it");
            // Stepping by two over a wide character keeps i on character starts, which the split
            // test depends on.
            i += wide ? 2 : 1;
        }
        result_.bytes.push_back(kCaptionStart);
        result_.bytes.push_back(kCaptionIgnored);
        result_.bytes.insert(result_.bytes.end(), b.begin(), b.end());
        result_.bytes.push_back(kCaptionEnd);
        result_.bytes.push_back(0x00);
    }

    // Takes a key name or hex code with an optional count, such as Down*3. Nothing is emitted
    // unless the count, the key and its bytes are all accepted.
    void Word(const std::string& word) {
        std::string_view base = word;
        int count = 1;
        std::size_t star = word.find('*');
        if (star != std::string::npos) {
            // The views are cut from a view of word, because word.substr would return a temporary
            // string and leave base dangling.
            base = std::string_view(word).substr(0, star);
            std::string_view repeat = std::string_view(word).substr(star + 1);
            count = 0;
            // Accepts one to three digits. "12" builds up as 1, then 1 * 10 + 2 = 12; "000" passes
            // the digit test but is refused as a count below 1.
            bool valid = !repeat.empty() && repeat.size() <= 3;
            for (char c : repeat) {
                if (c < '0' || c > '9') valid = false;
                count = count * 10 + (c - '0');
            }
            if (!valid || count < 1) {
                Error("bad repeat count in '" + word + "' (1..999)");
                return;
            }
        }
        std::optional<std::uint16_t> code = CodeOfName(base);
        if (!code) {
            // Hex is tried after the names. 0x3B00 is a full 16-bit code and goes out as 00 3B.
            if (std::optional<unsigned> hex = ParseHex(base, 4))
                code = static_cast<std::uint16_t>(*hex);
        }
        if (!code) {
            Error("unknown key '" + std::string(base) + "'");
            return;
        }
        if (!CheckKey(*code)) return;
        for (int i = 0; i < count; ++i) EmitKey(*code);
    }

    // Handles the tokens from left to right. A misplaced caption or a bad raw value abandons the
    // rest of the line, while an error inside a word or text lets the following tokens go on.
    void CompileLine(std::string_view line) {
        std::vector<Token> tokens;
        if (!Tokenize(line, tokens)) return;
        for (std::size_t i = 0; i < tokens.size(); ++i) {
            const Token& token = tokens[i];
            if (token.isString) {
                TypedText(token.text);
            } else if (EqualsIgnoringCase(token.text, "caption")) {
                if (i + 1 >= tokens.size() || !tokens[i + 1].isString) {
                    Error("caption needs a quoted text");
                    return;
                }
                // The increment consumes the text, which would otherwise also be typed as keys on
                // the next round.
                Caption(tokens[++i].text);
            } else if (EqualsIgnoringCase(token.text, "bytes")) {
                // The word claims the rest of the line. Its values go out unchecked, which is how
                // the dump can express sequences that the key and caption forms refuse.
                for (++i; i < tokens.size(); ++i) {
                    std::optional<unsigned> byte;
                    if (!tokens[i].isString) byte = ParseHex(tokens[i].text, 2);
                    if (!byte) {
                        Error("bytes takes only 0xHH values to the end of the line");
                        return;
                    }
                    result_.bytes.push_back(static_cast<std::uint8_t>(*byte));
                }
            } else {
                Word(token.text);
            }
        }
    }

    CompileResult result_;
    int line_ = 0;
    Converter toGb_{"GB2312", "UTF-8"};
};

// The readable form of the dump, item by item: keys of the same kind are
// gathered so that typed text reads as text and repeats as Name*N.
class Dumper {
  public:
    // Decides at each position between a caption, a single last byte, a key with a line feed in
    // second place and an ordinary key. The caption test comes first, because its marker would
    // otherwise be taken for the low byte of a key.
    std::string Run(const std::vector<std::uint8_t>& b) {
        std::size_t n = b.size();
        std::size_t pos = 0;
        while (pos < n) {
            if (b[pos] == kCaptionStart) {
                // The block ends at the first 0x9F after the 0x9E (the
                // ignored byte included, as the reader sees it).
                std::size_t end = pos + 1;
                while (end < n && b[end] != kCaptionEnd) ++end;
                // Only a block that Caption would write in the same way becomes a caption line.
                // The bytes 9E 41 9F 00 fail for lack of the 20, so they give "bytes 0x9E 0x41",
                // and reading resumes at the 9F, which then pairs with 00 as the key 0x009F.
                if (CanonicalCaption(b, pos, end)) {
                    Flush();
                    out_ += "caption \"" +
                            Quote(std::string(b.begin() + static_cast<long>(pos) + 2,
                                              b.begin() + static_cast<long>(end))) +
                            "\"\n";
                    // Steps over the 9F and the 00, both of which CanonicalCaption has found to be
                    // present.
                    pos = end + 2;
                } else {
                    Raw(b, pos, end);
                    pos = end;
                }
                continue;
            }
            if (pos + 1 >= n) {
                Raw(b, pos, n);
                break;
            }
            if (b[pos + 1] == kLineFeed) {
                // Three bytes go out together because the line feed doesn't count as half of a
                // key: 41 0A 00 is the low byte, the skipped byte and the high byte. Near the end
                // of the data fewer are taken.
                std::size_t end = pos + 3 < n ? pos + 3 : n;
                Raw(b, pos, end);
                pos = end;
                continue;
            }
            Key(static_cast<std::uint16_t>(b[pos] | (b[pos + 1] << 8)));
            pos += 2;
        }
        // Writes the keys still held back when the data ends.
        Flush();
        return out_;
    }

  private:
    // Text gathers typed characters in text_, Repeat counts one code in repeatCount_; at most one
    // of the two is being filled at a time.
    enum class Pending { None, Text, Repeat };

    static bool IsTextKey(std::uint16_t code) {
        unsigned low = code & 0xFF, high = code >> 8;
        // A key without a high byte must be printable ASCII; otherwise both bytes must lie in the
        // GB2312 range A1 to FE.
        if (high == 0) return low >= 0x20 && low <= 0x7E;
        return low >= 0xA1 && low <= 0xFE && high >= 0xA1 && high <= 0xFE;
    }

    // Here end is the index of the 9F, or b.size() when there was none, which the first test
    // refuses.
    bool CanonicalCaption(const std::vector<std::uint8_t>& b, std::size_t pos, std::size_t end) {
        if (end + 1 >= b.size() || b[end + 1] != 0x00) return false;
        // Besides checking the 20, this makes sure that end is at least pos + 2, so the unsigned
        // subtraction below cannot wrap.
        if (end < pos + 2 || b[pos + 1] != kCaptionIgnored) return false;
        if (end - (pos + 2) > static_cast<std::size_t>(kCaptionLimit)) return false;
        for (std::size_t i = pos + 2; i < end; ++i)
            if (b[i] == 0x00) return false;
        return true;
    }

    // GB2312 bytes as the inside of a quoted text.
    std::string Quote(const std::string& gb) {
        std::string out;
        for (std::size_t i = 0; i < gb.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(gb[i]);
            if (c >= 0xA1 && c <= 0xFE && i + 1 < gb.size() &&
                static_cast<unsigned char>(gb[i + 1]) >= 0xA1 &&
                static_cast<unsigned char>(gb[i + 1]) <= 0xFE) {
                std::optional<std::string> utf8 = toUtf8_.Convert(gb.substr(i, 2));
                // Only characters that convert back to the same bytes are
                // written as themselves.
                std::optional<std::string> back = utf8 ? toGb_.Convert(*utf8) : std::nullopt;
                // D6 D0 converts to U+4E2D and back to D6 D0, so the character itself is written.
                // A pair that fails either way becomes two \xHH escapes, which Decode turns back
                // into the same bytes.
                if (back && *back == gb.substr(i, 2)) {
                    out += *utf8;
                } else {
                    out += "\\x" + Hex2(c).substr(2) + "\\x" +
                           Hex2(static_cast<unsigned char>(gb[i + 1])).substr(2);
                }
                // Together with the loop's own step this passes both bytes of the pair.
                ++i;
            } else if (c == '"' || c == '\\') {
                out += '\\';
                out += static_cast<char>(c);
            } else if (c >= 0x20 && c <= 0x7E) {
                out += static_cast<char>(c);
            } else {
                out += "\\x" + Hex2(c).substr(2);
            }
        }
        return out;
    }

    // Holds keys back instead of writing them at once. Enter, Enter, Down comes out as Enter*2 and
    // then Down, because the change of code flushes the first group.
    void Key(std::uint16_t code) {
        if (IsTextKey(code)) {
            if (pending_ == Pending::Repeat) Flush();
            pending_ = Pending::Text;
            text_ += static_cast<char>(code & 0xFF);
            // Low byte before high byte restores the order of the stream, which is the GB2312
            // order Quote expects.
            if (code >> 8) text_ += static_cast<char>(code >> 8);
            return;
        }
        if (pending_ == Pending::Text || (pending_ == Pending::Repeat && code != repeatCode_))
            Flush();
        pending_ = Pending::Repeat;
        repeatCode_ = code;
        // The count is 0 after a flush, so a new code starts at 1.
        ++repeatCount_;
    }

    void Raw(const std::vector<std::uint8_t>& b, std::size_t from, std::size_t to) {
        // Pending keys came earlier in the stream and must be written first.
        Flush();
        out_ += "bytes";
        for (std::size_t i = from; i < to; ++i) out_ += " " + Hex2(b[i]);
        out_ += "\n";
    }

    // Writes the pending group and resets it; with nothing pending it writes nothing, so callers
    // needn't check.
    void Flush() {
        if (pending_ == Pending::Text) {
            if (text_.find_first_not_of(' ') == std::string::npos) {
                // Nothing but spaces reads better as key names, in repeats
                // of at most 999 as the compiler takes them.
                for (std::size_t left = text_.size(); left > 0;) {
                    // 1500 spaces become Space*999 and Space*501.
                    std::size_t now = left > 999 ? 999 : left;
                    out_ += now == 1 ? "Space\n" : "Space*" + std::to_string(now) + "\n";
                    left -= now;
                }
            } else {
                out_ += "\"" + Quote(text_) + "\"\n";
            }
        } else if (pending_ == Pending::Repeat) {
            const char* name = NameOf(repeatCode_);
            std::string word = name ? name : Hex4(repeatCode_);
            // Splits long repeats in the same way, and a single key is written without a count.
            while (repeatCount_ > 0) {
                int now = repeatCount_ > 999 ? 999 : repeatCount_;
                out_ += now == 1 ? word + "\n" : word + "*" + std::to_string(now) + "\n";
                repeatCount_ -= now;
            }
        }
        pending_ = Pending::None;
        text_.clear();
        repeatCount_ = 0;
    }

    std::string out_;
    Pending pending_ = Pending::None;
    std::string text_;  // GB2312 bytes of the pending typed text
    std::uint16_t repeatCode_ = 0;
    int repeatCount_ = 0;
    // Quote needs both directions to test whether a character survives the round trip.
    Converter toUtf8_{"UTF-8", "GB2312"};
    Converter toGb_{"GB2312", "UTF-8"};
};

}  // namespace

// A fresh object for each call keeps results and pending state from leaking into the next one.
CompileResult Compile(std::string_view source) { return Compiler().Run(source); }

std::string Dump(const std::vector<std::uint8_t>& bytes) { return Dumper().Run(bytes); }

// The size must be over the limit, as Run makes sure before calling; a smaller one would wrap the
// unsigned difference.
std::string SizeMessage(std::size_t size) {
    return "script is " + std::to_string(size) + " bytes, " +
           std::to_string(size - static_cast<std::size_t>(kScriptLimit)) + " over the limit of " +
           std::to_string(kScriptLimit);
}

}  // namespace turscript
