#include "platform/ProgramRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

extern char** environ;

namespace platform {

namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

class Descriptor {
  public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

bool StartsWithVariable(const char* entry, const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

void PauseMs(long ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1'000'000};
    nanosleep(&pause, nullptr);
}

}  // namespace

SharedScreen::SharedScreen(Machine& machine, int fd, std::uint8_t* mapping)
    : machine_(machine),
      fd_(fd),
      mapping_(mapping),
      block_(new (mapping + kSharedBlockOffset) SharedBlock{}) {
    block_->magic = SharedBlock::kMagic;
    machine_.framebuffer.Relocate(mapping_);
}

std::unique_ptr<SharedScreen> SharedScreen::Create(Machine& machine) {
    // Close-on-exec: the runner hands the descriptor to its children itself,
    // so that no other program the process starts receives it.
    const int fd = memfd_create("market-screen", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (ftruncate(fd, kSharedScreenBytes) != 0) {
        close(fd);
        return nullptr;
    }
    void* mapping = mmap(nullptr, kSharedScreenBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<SharedScreen>(
        new SharedScreen(machine, fd, static_cast<std::uint8_t*>(mapping)));
}

SharedScreen::~SharedScreen() {
    machine_.framebuffer.Reclaim();
    munmap(mapping_, kSharedScreenBytes);
    close(fd_);
}

std::string FindProgram(const std::string& name) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    if (IsExecutableFile("./" + name)) return "./" + name;
    const char* path = std::getenv("PATH");
    if (path == nullptr) return {};
    const std::string directories = path;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = directories.find(':', start);
        std::string directory =
            directories.substr(start, end == std::string::npos ? end : end - start);
        if (directory.empty()) directory = ".";
        const std::string candidate = directory + "/" + name;
        if (IsExecutableFile(candidate)) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

bool SpawnRunner::Run(const std::string& program) {
    const std::string path = FindProgram(program);
    if (path.empty()) return false;

    Clock& clock = *machine_.clock;
    const bool interactive = machine_.display->Interactive();
    const std::int64_t start = clock.Now();

    // Keys typed at the window go to the child over a socket, so that a child
    // that has ended makes a write fail instead of raising SIGPIPE.
    Descriptor keysOurs, keysTheirs;
    if (interactive) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            keysOurs.Reset(pair[0]);
            keysTheirs.Reset(pair[1]);
            fcntl(keysOurs.get(), F_SETFL, O_NONBLOCK);
        }
    }
    if (screen_ != nullptr) {
        screen_->block().clockNow.store(start);
        screen_->block().cursorSet.store(0);
    }

    // Everything the child needs is built before fork: after it, only calls
    // that are safe in a child of a threaded process are made.
    std::vector<std::string> added;
    if (screen_ != nullptr)
        added.push_back(std::string(kScreenFdVariable) + "=" + std::to_string(screen_->fd()));
    added.push_back(std::string(kClockStartVariable) + "=" + std::to_string(start));
    added.push_back(std::string(kSpeedVariable) + "=" + std::to_string(clock.Speed()));
    added.push_back(std::string(kInteractiveVariable) + "=" + (interactive ? "1" : "0"));
    if (keysTheirs.get() >= 0)
        added.push_back(std::string(kKeysFdVariable) + "=" + std::to_string(keysTheirs.get()));
    std::vector<char*> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        if (StartsWithVariable(*entry, kScreenFdVariable) ||
            StartsWithVariable(*entry, kClockStartVariable) ||
            StartsWithVariable(*entry, kSpeedVariable) ||
            StartsWithVariable(*entry, kInteractiveVariable) ||
            StartsWithVariable(*entry, kKeysFdVariable))
            continue;
        environment.push_back(*entry);
    }
    for (std::string& entry : added) environment.push_back(entry.data());
    environment.push_back(nullptr);
    std::string argument0 = program;
    char* arguments[] = {argument0.data(), nullptr};
    const int inherited[] = {screen_ != nullptr ? screen_->fd() : -1, keysTheirs.get()};

    // The child reports a failed exec through this pipe; a successful exec
    // closes it unwritten.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    Descriptor reportRead(report[0]), reportWrite(report[1]);

    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // The child should not outlive the system (a closed window ends it).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        for (int fd : inherited)
            if (fd >= 0) fcntl(fd, F_SETFD, 0);
        execve(path.c_str(), arguments, environment.data());
        const int error = errno;
        ssize_t ignored = write(reportWrite.get(), &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    reportWrite.Reset();
    keysTheirs.Reset();
    int execError = 0;
    ssize_t got;
    do {
        got = read(reportRead.get(), &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    if (got > 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }

    // Wait, keeping the window presented with what the child draws.
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) break;
        CursorOverlay cursor = machine_.cursor;
        if (screen_ != nullptr && screen_->block().cursorSet.load() != 0)
            cursor = UnpackCursor(screen_->block().cursorWord.load());
        machine_.display->Present(machine_.framebuffer, cursor);
        std::uint16_t key;
        while (machine_.display->TakeKey(key)) {
            if (keysOurs.get() < 0) continue;
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(key),
                                           static_cast<std::uint8_t>(key >> 8)};
            ssize_t ignored = send(keysOurs.get(), bytes, 2, MSG_NOSIGNAL | MSG_DONTWAIT);
            (void)ignored;
        }
        PauseMs(interactive ? 10 : 1);
    }

    if (clock.Speed() <= 0.0 && screen_ != nullptr) {
        std::int64_t used = screen_->block().clockNow.load() - clock.Now();
        while (used > 0) {
            const auto step = static_cast<std::uint32_t>(
                std::min<std::int64_t>(used, std::numeric_limits<std::uint32_t>::max()));
            clock.Sleep(step);
            used -= step;
        }
    }
    return true;
}

}  // namespace platform
