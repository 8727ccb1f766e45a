/*
 * Runs another program as a child process that can draw straight into this machine's framebuffer,
 * and keeps the machine alive around it until it ends. SharedScreen moves the framebuffer into a
 * memory file, and SpawnRunner::Run passes that file's descriptor to the child through environment
 * variables, along with clock settings and sockets. While the child runs, the parent loop presents
 * the shared pixels, forwards window keys and answers the child's notes by calling the machine's
 * observers. Afterwards the time the child reports in the shared block is carried over to the
 * machine's clock and pace.
 */
#include "platform/ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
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
    // Closes the descriptor held before taking the new one; without an argument it only closes.
    // Passing the descriptor already held would leave a closed number behind.
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// The '=' test keeps a longer name from matching: "PATHX=1" is not "PATH". Reading entry[length]
// stays in bounds, because equal prefixes mean the entry has at least that many characters before
// its terminator.
bool StartsWithVariable(const char* entry, const char* name) {
    const std::size_t length = std::strlen(name);
    return std::strncmp(entry, name, length) == 0 && entry[length] == '=';
}

void PauseMs(long ms) {
    // The nanosecond field must stay below one second, so 1500 ms becomes 1 s and 500'000'000 ns.
    timespec pause{ms / 1000, (ms % 1000) * 1'000'000};
    nanosleep(&pause, nullptr);
}

// Reads all of size bytes; false at the end of the stream or on an error.
bool ReadAll(int fd, void* data, std::size_t size) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::size_t have = 0;
    while (have < size) {
        const ssize_t got = read(fd, bytes + have, size - have);
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the stream; a record cut off halfway therefore also counts as
        // failure.
        if (got <= 0) return false;
        have += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

SharedScreen::SharedScreen(Machine& machine, int fd, std::uint8_t* mapping)
    : machine_(machine),
      fd_(fd),
      mapping_(mapping),
      block_(new (mapping + kSharedBlockOffset) SharedBlock{}) {
    block_->magic = SharedBlock::kMagic;
    // Relocate copies the current pixels before switching, so the picture is unchanged. It also
    // frees the framebuffer's own storage, so pointers taken from data() earlier must not be used
    // after this.
    machine_.framebuffer.Relocate(mapping_);
}

std::unique_ptr<SharedScreen> SharedScreen::Create(Machine& machine) {
    // Close-on-exec: the runner hands the descriptor to its children itself,
    // so that no other program the process starts receives it.
    const int fd = memfd_create("market-screen", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    // A new memory file is empty, and touching mapped pages beyond its end would raise SIGBUS, so
    // it gets its full size before it is mapped.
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
    // Reclaim reads the pixels out of the mapping, so it has to come before munmap. The machine
    // must still exist at this point.
    machine_.framebuffer.Reclaim();
    munmap(mapping_, kSharedScreenBytes);
    close(fd_);
}

// Returns the first executable match in PATH order, or an empty string. Without relativeToo,
// entries that do not begin with '/' are skipped.
std::string FindOnPath(const std::string& name, bool relativeToo) {
    const char* path = std::getenv("PATH");
    if (name.empty() || path == nullptr) return {};
    const std::string directories = path;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = directories.find(':', start);
        std::string directory =
            directories.substr(start, end == std::string::npos ? end : end - start);
        // An empty entry means the current directory: "/bin::/usr/bin" is searched as "/bin", "."
        // and "/usr/bin".
        if (directory.empty()) directory = ".";
        if (relativeToo || directory[0] == '/') {
            const std::string candidate = directory + "/" + name;
            if (IsExecutableFile(candidate)) return candidate;
        }
        if (end == std::string::npos) return {};
        start = end + 1;
    }
}

// A name containing a slash is taken as a path and never searched for. Otherwise the current
// directory comes first, then PATH, and lastDirectory only when both have failed.
std::string FindProgram(const std::string& name, const std::string& lastDirectory) {
    if (name.empty()) return {};
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
    if (IsExecutableFile("./" + name)) return "./" + name;
    std::string found = FindOnPath(name, true);
    if (found.empty() && !lastDirectory.empty() && IsExecutableFile(lastDirectory + "/" + name))
        found = lastDirectory + "/" + name;
    return found;
}

std::string ExecutableDirectory() {
    std::vector<char> path(4096);
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink neither terminates the text nor reports truncation, so a result that fills the
    // whole buffer is treated as cut off.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    const std::string executable(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return {};
    // For an executable directly in the root, such as "/market", the slash is at 0 and the plain
    // substring would be empty.
    return slash == 0 ? "/" : executable.substr(0, slash);
}

// Blocks until the child has ended. False means it never started: not found, or pipe, fork or exec
// failed. The child's own exit status does not affect the result.
bool SpawnRunner::Run(const std::string& program) {
    const std::string path = FindProgram(program, programDirectory_);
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
            // Only our end is non-blocking: a child that does not read its keys cannot stall the
            // loop, and keys that no longer fit are dropped.
            fcntl(keysOurs.get(), F_SETFL, O_NONBLOCK);
        }
        // The child is the one live reader now. (While the script drives,
        // the script key that started it stopped the listening before, so
        // nothing typed earlier reaches it; at the keyboard, what was typed
        // ahead does.)
        machine_.display->SetListening(true);
    }
    Descriptor captureOurs, captureTheirs;
    if (capture_) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0) {
            captureOurs.Reset(pair[0]);
            captureTheirs.Reset(pair[1]);
        }
    }
    if (screen_ != nullptr) {
        // The block outlives each child, so what the previous one left is cleared. Starting
        // clockNow at our time makes a child that never updates it count as using none, and a pace
        // of -1 means none was reported.
        screen_->block().clockNow.store(start);
        screen_->block().cursorSet.store(0);
        screen_->block().pace.store(-1);
    }
    const std::int64_t paceAtStart = machine_.PaceNow();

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
    if (captureTheirs.get() >= 0)
        added.push_back(std::string(kCaptureFdVariable) + "=" +
                        std::to_string(captureTheirs.get()));
    std::vector<char*> environment;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        // Inherited copies are dropped even when no new value is added, since an old descriptor
        // number would mean nothing to this child.
        if (StartsWithVariable(*entry, kScreenFdVariable) ||
            StartsWithVariable(*entry, kClockStartVariable) ||
            StartsWithVariable(*entry, kSpeedVariable) ||
            StartsWithVariable(*entry, kInteractiveVariable) ||
            StartsWithVariable(*entry, kKeysFdVariable) ||
            StartsWithVariable(*entry, kCaptureFdVariable))
            continue;
        environment.push_back(*entry);
    }
    // These pointers refer into the strings of added, which must not grow or change from here
    // until the exec.
    for (std::string& entry : added) environment.push_back(entry.data());
    environment.push_back(nullptr);
    std::string argument0 = program;
    char* arguments[] = {argument0.data(), nullptr};
    const int inherited[] = {screen_ != nullptr ? screen_->fd() : -1, keysTheirs.get(),
                             captureTheirs.get()};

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
        // If the parent died before prctl took effect, no signal would come; a changed parent id
        // reveals that case.
        if (getppid() != parent) _exit(127);
        // Clearing close-on-exec here, after fork, affects the child's descriptors alone.
        for (int fd : inherited)
            if (fd >= 0) fcntl(fd, F_SETFD, 0);
        execve(path.c_str(), arguments, environment.data());
        const int error = errno;
        ssize_t ignored = write(reportWrite.get(), &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    // The parent must drop its copy of the write end, or the read below would never see the end of
    // the stream after a successful exec.
    reportWrite.Reset();
    keysTheirs.Reset();
    captureTheirs.Reset();
    int execError = 0;
    ssize_t got;
    do {
        got = read(reportRead.get(), &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    // Any bytes are the errno of a failed exec. The child is still waited for, so that it does not
    // stay behind as a zombie.
    if (got > 0) {
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return false;
    }

    // The child's own text cursor, once it has set one.
    auto childCursor = [this] {
        if (screen_ != nullptr && screen_->block().cursorSet.load() != 0)
            return UnpackCursor(screen_->block().cursorWord.load());
        return machine_.cursor;
    };
    // Observers see the child's screen with the child's cursor.
    auto asChild = [this, &childCursor](auto&& action) {
        const CursorOverlay own = machine_.cursor;
        machine_.cursor = childCursor();
        action();
        machine_.cursor = own;
    };
    // Keeps picture times from running backwards: with paceAtStart 5000, a note at 300 gives 5300,
    // and a later one at 250 stays at 5300.
    std::int64_t lastNoteTime = paceAtStart;

    // Wait, keeping the window presented with what the child draws.
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child || (done < 0 && errno != EINTR)) break;
        asChild([this] { machine_.Present(); });
        std::uint16_t key;
        while (machine_.display->TakeKey(key)) {
            // Keys are taken even with no socket to send them on, so they do not wait for the next
            // reader.
            if (keysOurs.get() < 0) continue;
            // Low byte first: Esc, 0x011B, is sent as 1B, 01.
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(key),
                                           static_cast<std::uint8_t>(key >> 8)};
            ssize_t ignored = send(keysOurs.get(), bytes, 2, MSG_NOSIGNAL | MSG_DONTWAIT);
            (void)ignored;
        }
        pollfd ready{captureOurs.get(), POLLIN, 0};
        // The poll doubles as the loop's pause, and a note cuts it short; PauseMs stands in when
        // there is no capture socket.
        const int waitMs = interactive ? 10 : 1;
        if (captureOurs.get() < 0 || poll(&ready, 1, waitMs) <= 0 ||
            (ready.revents & POLLIN) == 0) {
            if (captureOurs.get() < 0) PauseMs(waitMs);
            continue;
        }
        CaptureNote note{};
        if (!ReadAll(captureOurs.get(), &note, sizeof note)) {
            captureOurs.Reset();  // the child has closed it; it is ending
            continue;
        }
        lastNoteTime = std::max(lastNoteTime, paceAtStart + note.paceTime);
        if (note.kind == CaptureNote::kKey) {
            asChild([this, &note] { machine_.NoteKey(KeySource::Accessory, note.key); });
        } else if (note.kind == CaptureNote::kScreen && machine_.screenObserver) {
            asChild([this, lastNoteTime] { machine_.screenObserver(lastNoteTime); });
        }
        // Sent only after the observer has returned, because observers look at the shared pixels
        // themselves.
        const std::uint8_t go = 1;
        ssize_t ignored = send(captureOurs.get(), &go, 1, MSG_NOSIGNAL);
        (void)ignored;
    }
    if (capture_) asChild([this] { machine_.NoteKey(KeySource::Accessory, 0); });

    // A virtual clock moves only by Sleep, so the child's time is replayed on it, in steps that
    // fit 32 bits: 5'000'000'000 ms takes 4'294'967'295 and then 705'032'705. This precedes
    // PaceFrom, which sets the pace outright, so these sleeps are not added to it as working time.
    if (clock.Speed() <= 0.0 && screen_ != nullptr) {
        std::int64_t used = screen_->block().clockNow.load() - clock.Now();
        while (used > 0) {
            const auto step = static_cast<std::uint32_t>(
                std::min<std::int64_t>(used, std::numeric_limits<std::uint32_t>::max()));
            clock.Sleep(step);
            used -= step;
        }
    }
    // The accessory's time counts at its own pace.
    if (screen_ != nullptr && screen_->block().pace.load() >= 0)
        machine_.PaceFrom(paceAtStart + screen_->block().pace.load());
    return true;
}

}  // namespace platform
