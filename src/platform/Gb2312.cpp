/*
 * Converts between UTF-8 and GB2312 through iconv, one character at a time, so that one bad
 * character does not spoil the rest of a text. Each direction has a single descriptor, opened on
 * first use and kept until the program ends. Bytes below 0x80 are the same in both encodings and
 * bypass iconv.
 */
#include "platform/Gb2312.h"

#include <iconv.h>

#include <cerrno>

namespace platform {

namespace {

// The length of the UTF-8 sequence that starts with this byte, 0 for a byte
// that cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0x80 to 0xBF are continuation bytes, and 0xC0 and 0xC1 could only start overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    // Leads above 0xF4 would encode values past U+10FFFF.
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// One conversion descriptor for each direction, opened once.
class Converter {
  public:
    Converter(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
    ~Converter() {
        if (descriptor_ != reinterpret_cast<iconv_t>(-1)) iconv_close(descriptor_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts all of in; false when any of it cannot be converted.
    bool Convert(const char* in, std::size_t size, char* out, std::size_t room,
                 std::size_t& written) {
        written = 0;
        if (descriptor_ == reinterpret_cast<iconv_t>(-1)) return false;
        // Returns the descriptor to its initial state, so a failed earlier conversion cannot
        // affect this one.
        iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
        char* input = const_cast<char*>(in);
        std::size_t left = size;
        char* output = out;
        std::size_t space = room;
        const std::size_t result = iconv(descriptor_, &input, &left, &output, &space);
        written = room - space;
        // Success needs both no error from iconv and no input left; written is set even on
        // failure, so callers must check the result first.
        return result != static_cast<std::size_t>(-1) && left == 0;
    }

  private:
    iconv_t descriptor_;
};

Converter& ToGb2312() {
    static Converter converter("GB2312", "UTF-8");
    return converter;
}

Converter& ToUtf8() {
    static Converter converter("UTF-8", "GB2312");
    return converter;
}

}  // namespace

int Gb2312FromUtf8(const char* text, std::size_t size, std::size_t& length, std::uint8_t out[2]) {
    // Malformed input returns 0 with length 1, so a caller can step over one byte and try again.
    // An empty input also reports 1, so the size has to be checked before advancing.
    length = 1;
    if (size == 0) return 0;
    const auto lead = static_cast<unsigned char>(text[0]);
    const std::size_t sequence = SequenceLength(lead);
    if (sequence == 0 || sequence > size) return 0;
    for (std::size_t i = 1; i < sequence; ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 0;
    // From here the sequence is well formed. A character that GB2312 lacks still returns 0, but
    // with its full length, so it is skipped whole.
    length = sequence;
    if (sequence == 1) {
        out[0] = lead;
        return 1;
    }
    char converted[8];
    std::size_t written = 0;
    // A Chinese character must come out as exactly two bytes: 中, E4 B8 AD, becomes D6 D0 with
    // length 3.
    if (!ToGb2312().Convert(text, sequence, converted, sizeof converted, written) || written != 2)
        return 0;
    out[0] = static_cast<std::uint8_t>(converted[0]);
    out[1] = static_cast<std::uint8_t>(converted[1]);
    return 2;
}

std::string Utf8FromGb2312(const std::string& gb2312) {
    std::string result;
    for (std::size_t i = 0; i < gb2312.size();) {
        const auto byte = static_cast<unsigned char>(gb2312[i]);
        if (byte < 0x80) {
            result.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        char converted[8];
        std::size_t written = 0;
        // A high byte at the very end has no partner and goes straight to the replacement.
        if (i + 1 < gb2312.size() &&
            ToUtf8().Convert(gb2312.data() + i, 2, converted, sizeof converted, written)) {
            result.append(converted, written);
            i += 2;
        } else {
            // Adds U+FFFD and advances one byte only, since the second byte may start a good
            // character: D6 41 gives the replacement and then "A".
            result += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return result;
}

}  // namespace platform
