// What the market benchmarks share: timing, failing loudly, the scratch run
// directory with its machine and engine, GB2312 to UTF-8 for sqlite3, and
// the few sqlite3 calls they make. Header only; no Chinese literals (the
// benchmarks are not compiled to GB2312).
#pragma once

#include <iconv.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Machine.h"
#include "store/Engine.h"
#include "store/Registry.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Ends the benchmark when an engine call fails.
inline void Check(int e, const char* what) {
    if (e != 0) {
        std::fprintf(stderr, "%s failed with %d\n", what, e);
        std::exit(1);
    }
}

// A copy of the installed run directory under /tmp as the working
// directory, with a machine and the engine ready on it; removed at the end.
class ScratchRun {
  public:
    ScratchRun(const char* runDirectory, const char* name)
        : path_("/tmp/" + std::string(name) + "_" + std::to_string(getpid())) {
        std::filesystem::create_directories(path_);
        std::filesystem::copy(runDirectory, path_, std::filesystem::copy_options::recursive);
        std::filesystem::current_path(path_);
        Check(EngineInit(), "EngineInit");
        Check(ReadDirectoryConfig(), "ReadDirectoryConfig");
    }
    ~ScratchRun() {
        EngineExit();
        std::filesystem::current_path("/");
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchRun(const ScratchRun&) = delete;
    ScratchRun& operator=(const ScratchRun&) = delete;

  private:
    std::filesystem::path path_;
    platform::Machine machine_;
    platform::ScopedMachine scope_{machine_};
};

inline std::string ToUtf8(const char* gb2312) {
    static iconv_t cd = iconv_open("UTF-8", "GB2312");
    std::string in(gb2312), out(in.size() * 3 + 4, '\0');
    char* inp = in.data();
    char* outp = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    iconv(cd, &inp, &inLeft, &outp, &outLeft);
    out.resize(out.size() - outLeft);
    return out;
}

// Runs SQL that returns no rows; a failure ends the benchmark.
inline void Exec(sqlite3* db, const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3: %s\n  in %s\n", message, sql);
        std::exit(1);
    }
}

// The rows of a sqlite3 table.
inline std::int64_t CountRows(sqlite3* db, const char* table) {
    sqlite3_stmt* statement = nullptr;
    const std::string sql = std::string("SELECT count(*) FROM ") + table;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    sqlite3_step(statement);
    const std::int64_t n = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return n;
}

// A new sqlite3 database file in the working directory.
inline sqlite3* OpenSqlite(const char* file) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file, &db) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite3_open failed\n");
        std::exit(1);
    }
    return db;
}

}  // namespace bench
