// turtool: compiles a readable keystroke script into the .TUR bytes the key
// reader plays back, and dumps a .TUR file back into the readable form.
//
//   turtool compile SOURCE OUT.TUR   exit 0 with the size and the room left
//                                    on stdout, or 1 with messages on stderr
//   turtool dump IN.TUR              the readable form on stdout
//
// The readable form is described in TurScript.h; sample.txt shows it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "TurScript.h"

namespace {

bool ReadAll(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int Usage() {
    std::cerr << "usage: turtool compile SOURCE OUT.TUR\n"
                 "       turtool dump IN.TUR\n";
    return 2;
}

int CompileCommand(const char* sourcePath, const char* outPath) {
    std::string source;
    if (!ReadAll(sourcePath, source)) {
        std::cerr << "turtool: cannot read " << sourcePath << "\n";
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
    std::ofstream out(outPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(result.bytes.data()),
              static_cast<std::streamsize>(result.bytes.size()));
    out.close();
    if (!out) {
        std::cerr << "turtool: cannot write " << outPath << "\n";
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
        std::cerr << "turtool: cannot read " << inPath << "\n";
        return 1;
    }
    if (bytes.size() > static_cast<std::size_t>(turscript::kScriptLimit))
        std::cerr << "turtool: note: " << inPath << ": " << turscript::SizeMessage(bytes.size())
                  << "; the reader loads only the first " << turscript::kScriptLimit << "\n";
    std::cout << turscript::Dump(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    return std::cout ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "compile") return CompileCommand(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "dump") return DumpCommand(argv[2]);
    return Usage();
}
