// turtool: compiles a readable keystroke script into the .TUR bytes the key
// reader plays back, and dumps a .TUR file back into the readable form.
//
//   turtool compile SOURCE OUT.TUR   exit 0 with the size and the room left
//                                    on stdout, or 1 with messages on stderr
//   turtool dump IN.TUR              the readable form on stdout
//
// The readable form is described in TurScript.h; sample.txt shows it.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "TurScript.h"

namespace {

// The file's bytes; false with errno set when it cannot be read.
bool ReadAll(const char* path, std::string& out) {
    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return false;
    out.clear();
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) out.append(buffer, got);
    const bool failed = std::ferror(in) != 0;
    const int error = errno;
    std::fclose(in);
    if (failed) errno = error != 0 ? error : EIO;
    return !failed;
}

// The bytes into a new file; false with errno set when it cannot be written.
bool WriteAll(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    int error = errno;
    const bool closed = std::fclose(out) == 0;
    if (!closed && written) error = errno;
    if (written && closed) return true;
    errno = error != 0 ? error : EIO;
    return false;
}

const char kUsage[] =
    "usage: turtool compile SOURCE OUT.TUR\n"
    "       turtool dump IN.TUR\n"
    "compile: the readable keystroke script SOURCE into the bytes the key reader\n"
    "  plays (MAKETDOC.TUR), with their size and the room left of 2047 bytes;\n"
    "dump: a .TUR file back in the readable form, on standard output.\n";

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

int CompileCommand(const char* sourcePath, const char* outPath) {
    std::string source;
    if (!ReadAll(sourcePath, source)) {
        std::cerr << "turtool: cannot read " << sourcePath << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    turscript::CompileResult result = turscript::Compile(source);
    for (const turscript::Diagnostic& w : result.warnings)
        std::cerr << sourcePath << ":" << w.line << ": warning: " << w.message << "\n";
    for (const turscript::Diagnostic& e : result.errors) {
        if (e.line > 0)
            std::cerr << sourcePath << ":" << e.line << ": error: " << e.message << "\n";
        else
            std::cerr << sourcePath << ": error: " << e.message << "\n";
    }
    if (!result.ok()) return 1;
    if (!WriteAll(outPath, result.bytes)) {
        std::cerr << "turtool: cannot write " << outPath << ": " << std::strerror(errno) << "\n";
        std::remove(outPath);
        return 1;
    }
    std::cout << outPath << ": " << result.bytes.size() << " of " << turscript::kScriptLimit
              << " bytes, " << turscript::kScriptLimit - result.bytes.size() << " left\n";
    return 0;
}

int DumpCommand(const char* inPath) {
    std::string bytes;
    if (!ReadAll(inPath, bytes)) {
        std::cerr << "turtool: cannot read " << inPath << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    if (bytes.size() > static_cast<std::size_t>(turscript::kScriptLimit))
        std::cerr << "turtool: note: " << inPath << ": " << turscript::SizeMessage(bytes.size())
                  << "; the reader loads only the first " << turscript::kScriptLimit << "\n";
    std::cout << turscript::Dump(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    std::cout.flush();
    if (std::cout) return 0;
    std::cerr << "turtool: cannot write the dump: " << std::strerror(errno) << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "compile") return CompileCommand(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "dump") return DumpCommand(argv[2]);
    return Usage();
}
