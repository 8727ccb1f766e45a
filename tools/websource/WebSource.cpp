// websource IN OUT: a copy of the source tree IN in OUT whose text is GB2312
// wherever GB2312 has the character, for compilers that cannot convert
// literals to GB2312 themselves (the web build's clang has no
// -fexec-charset). The conversion is the C library's iconv, the one GCC uses
// for -fexec-charset=GB2312, so the bytes are the native build's bytes.
// Characters GB2312 lacks stay UTF-8 (they occur only in comments: the
// native build refuses them in literals). Files that would not change are
// not written, so that a rebuild compiles only what changed.
#include <iconv.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 1;
}

std::string ToGb2312(iconv_t cd, const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length =
            std::min(SequenceLength(static_cast<unsigned char>(text[i])), text.size() - i);
        if (length == 1) {
            out += text[i++];
            continue;
        }
        char in[4], converted[8];
        text.copy(in, length, i);
        char* inPointer = in;
        char* outPointer = converted;
        std::size_t inLeft = length, outLeft = sizeof converted;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &inPointer, &inLeft, &outPointer, &outLeft) != static_cast<std::size_t>(-1) &&
            inLeft == 0)
            out.append(converted, sizeof converted - outLeft);
        else
            out.append(text, i, length);
        i += length;
    }
    return out;
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: websource IN OUT\n");
        return 2;
    }
    iconv_t cd = iconv_open("GB2312", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::perror("websource: iconv_open GB2312");
        return 1;
    }
    const fs::path in = argv[1], out = argv[2];
    int written = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(in)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), in);
        const fs::path target = out / relative;
        const std::string ext = entry.path().extension().string();
        std::string text = Read(entry.path());
        if (ext == ".cpp" || ext == ".h") text = ToGb2312(cd, text);
        std::error_code error;
        if (fs::exists(target, error) && Read(target) == text) continue;
        fs::create_directories(target.parent_path(), error);
        std::ofstream file(target, std::ios::binary | std::ios::trunc);
        file << text;
        if (!file.flush()) {
            std::fprintf(stderr, "websource: cannot write %s\n", target.c_str());
            return 1;
        }
        ++written;
    }
    iconv_close(cd);
    std::printf("websource: %d files written into %s\n", written, out.c_str());
    return 0;
}
