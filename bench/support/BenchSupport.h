// What the market benchmarks share: timing, failing loudly, the scratch run
// directory with its machine and engine, GB2312 to UTF-8 for sqlite3, the
// few sqlite3 calls they make, and the launcher of the programs measured. Header only; no Chinese literals (the
// benchmarks are not compiled to GB2312).
#pragma once

#include <fcntl.h>
#include <iconv.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

// A program's run: its wall time, its peak resident memory and its exit
// status (128 + the signal that ended it, 127 when the program could not be
// run; -1 when no process was started).
struct ProcessRun {
    double seconds = 0;
    long peakKb = 0;
    int status = -1;
};

// The programs measured are started by a small process forked before the
// benchmark grew: the peak memory the system reports for a process counts
// what it was before it became the program, so a child of the benchmark
// itself would start out as large as the benchmark is.
class Launcher {
  public:
    void Start() {
        int toLauncher[2];
        int fromLauncher[2];
        if (pipe(toLauncher) != 0 || pipe(fromLauncher) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(toLauncher[1]);
            close(fromLauncher[0]);
            Serve(toLauncher[0], fromLauncher[1]);
            _exit(0);
        }
        close(toLauncher[0]);
        close(fromLauncher[1]);
        requests_ = toLauncher[1];
        replies_ = fromLauncher[0];
    }
    // Runs a program (found on PATH) in the caller's working directory,
    // with stdin from the file in and stdout and stderr to the files out
    // and err.
    ProcessRun Run(const std::vector<std::string>& argv, const std::string& in = "/dev/null",
                   const std::string& out = "/dev/null", const std::string& err = "/dev/null") {
        std::string request = std::filesystem::current_path().string() + '\0' + in + '\0' + out + '\0' + err + '\0';
        for (const std::string& a : argv) request += a + '\0';
        const auto size = static_cast<std::uint32_t>(request.size());
        ProcessRun run;
        if (!WriteAll(requests_, &size, sizeof size) || !WriteAll(requests_, request.data(), request.size()) ||
            !ReadAll(replies_, &run, sizeof run)) {
            run = ProcessRun{};
        }
        return run;
    }
    void Stop() {
        if (requests_ >= 0) close(requests_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

  private:
    static bool WriteAll(int fd, const void* data, std::size_t size) {
        const auto* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = write(fd, p, size);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    static bool ReadAll(int fd, void* data, std::size_t size) {
        auto* p = static_cast<char*>(data);
        while (size > 0) {
            const ssize_t n = read(fd, p, size);
            if (n <= 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }
    // Each request is the working directory, the three files and the
    // arguments, NUL-separated; the reply is the ProcessRun.
    static void Serve(int requests, int replies) {
        for (;;) {
            std::uint32_t size = 0;
            if (!ReadAll(requests, &size, sizeof size)) return;
            std::string request(size, '\0');
            if (!ReadAll(requests, request.data(), size)) return;
            std::vector<std::string> parts;
            for (std::size_t at = 0; at < request.size();) {
                const std::size_t end = request.find('\0', at);
                parts.push_back(request.substr(at, end - at));
                at = end + 1;
            }
            ProcessRun run;
            const auto start = Clock::now();
            const pid_t pid = parts.size() > 4 ? fork() : -1;
            if (pid == 0) {
                if (chdir(parts[0].c_str()) != 0) _exit(127);
                const int files[3] = {open(parts[1].c_str(), O_RDONLY),
                                      open(parts[2].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644),
                                      open(parts[3].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
                for (int fd = 0; fd < 3; ++fd) {
                    if (files[fd] < 0 || dup2(files[fd], fd) < 0) _exit(127);
                }
                std::vector<char*> args;
                for (std::size_t i = 4; i < parts.size(); ++i) args.push_back(parts[i].data());
                args.push_back(nullptr);
                execvp(args[0], args.data());
                _exit(127);
            }
            int status = 0;
            struct rusage usage {};
            if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
                run.seconds = Since(start);
                run.peakKb = usage.ru_maxrss;
                run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (!WriteAll(replies, &run, sizeof run)) return;
        }
    }

    pid_t pid_ = -1;
    int requests_ = -1;
    int replies_ = -1;
};

}  // namespace bench
