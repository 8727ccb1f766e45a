// websource IN OUT: a copy of the source tree IN in OUT whose text is GB2312
// wherever GB2312 has the character, for compilers that cannot convert
// literals to GB2312 themselves (the web build's clang has no
// -fexec-charset). The conversion is the system's own (platform/Gb2312.h),
// the C library's iconv that GCC uses for -fexec-charset=GB2312, so the
// bytes are the native build's bytes.
// Characters GB2312 lacks stay UTF-8 (they occur only in comments: the
// native build refuses them in literals). Files that would not change are
// not written, so that a rebuild compiles only what changed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Gb2312.h"

namespace fs = std::filesystem;

namespace {

// Each character GB2312 has becomes its two bytes; anything else (ASCII,
// characters GB2312 lacks, bytes that are no UTF-8) is copied as it is.
std::string ToGb2312(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::uint8_t converted[2];
        std::size_t length = 1;
        const int written =
            platform::Gb2312FromUtf8(text.data() + i, text.size() - i, length, converted);
        if (written > 0)
            out.append(reinterpret_cast<const char*>(converted), static_cast<std::size_t>(written));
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
    // Without the conversion every character would stay UTF-8.
    std::uint8_t probe[2];
    std::size_t probeLength = 0;
    if (platform::Gb2312FromUtf8("\xE4\xB8\xAD", 3, probeLength, probe) != 2) {
        std::fprintf(stderr, "websource: the C library converts no UTF-8 to GB2312\n");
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
        if (ext == ".cpp" || ext == ".h") text = ToGb2312(text);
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
    std::printf("websource: %d files written into %s\n", written, out.c_str());
    return 0;
}
