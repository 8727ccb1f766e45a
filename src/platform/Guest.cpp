/*
 * Builds a Machine for an accessory program out of descriptors and numbers found in the
 * environment, and reports back to the system while it runs. The constructor maps the shared
 * screen first, because the clock and display it installs afterwards both write into the block
 * behind the pixels. Keys come in through PollKey, on which WaitKeyFor is built. Where notes are
 * wanted, SendNote holds the program at each one until the system answers. Each attachment is
 * optional: a missing one leaves its pointer null or its descriptor at -1, which the methods test.
 */
#include "platform/Guest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/Clocks.h"

namespace platform {

namespace {

// The whole text must be one decimal number that fits. "12x" returns false yet leaves 12 in value,
// so callers may use value only after true.
bool ReadNumber(const char* name, long long& value) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && *end == '\0';
}

// The run's clock inside the accessory; in a virtual run every wait is
// published so that the system can move its own clock on when we end.
class GuestClock final : public Clock {
  public:
    GuestClock(std::unique_ptr<Clock> inner, SharedBlock* block)
        : inner_(std::move(inner)), block_(block) {}
    std::int64_t Now() override { return inner_->Now(); }
    void Sleep(std::uint32_t ms) override {
        inner_->Sleep(ms);
        // Published after the wait, so the block holds the time at which the wait ended.
        if (block_ != nullptr) block_->clockNow.store(inner_->Now());
    }
    double Speed() const override { return inner_->Speed(); }

  private:
    std::unique_ptr<Clock> inner_;
    SharedBlock* block_;
};

// Presenting hands the cursor to the system, which shows the screen.
class GuestDisplay final : public Display {
  public:
    explicit GuestDisplay(SharedBlock* block) : block_(block) {}
    void Present(const Framebuffer&, const CursorOverlay& cursor) override {
        if (block_ == nullptr) return;
        // The word goes in before the flag, so whoever sees cursorSet as 1 finds a cursor already
        // stored.
        block_->cursorWord.store(PackCursor(cursor));
        block_->cursorSet.store(1);
    }

  private:
    SharedBlock* block_;
};

}  // namespace

Guest::Guest() {
    long long screenFd = -1, start = 0, keysFd = -1;
    double speed = 1.0;
    if (const char* text = std::getenv(kSpeedVariable)) speed = std::strtod(text, nullptr);
    // Written as a negation so that NaN, which fails every comparison, falls back to 1 along with
    // negative speeds. 0 passes and selects the virtual clock.
    if (!(speed >= 0.0)) speed = 1.0;
    if (!ReadNumber(kClockStartVariable, start)) start = CivilNowMs();

    if (ReadNumber(kScreenFdVariable, screenFd) && screenFd >= 0) {
        struct stat info {};
        const int fd = static_cast<int>(screenFd);
        // A shorter file could still be mapped, but touching pages past its end would raise
        // SIGBUS.
        if (fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(kSharedScreenBytes)) {
            void* mapping =
                mmap(nullptr, kSharedScreenBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (mapping != MAP_FAILED) {
                auto* bytes = static_cast<std::uint8_t*>(mapping);
                auto* block = reinterpret_cast<SharedBlock*>(bytes + kSharedBlockOffset);
                // mapping_ and block_ are set together here or stay null together.
                if (block->magic == SharedBlock::kMagic) {
                    mapping_ = bytes;
                    block_ = block;
                    machine_.framebuffer.Adopt(mapping_);
                } else {
                    munmap(mapping, kSharedScreenBytes);
                }
            }
        }
        close(fd);  // the mapping stays valid without it
    }
    const char* interactive = std::getenv(kInteractiveVariable);
    // F_GETFD fails on a descriptor that is not open, so a stale number in the environment is
    // ignored.
    if (interactive != nullptr && std::string(interactive) == "1" &&
        ReadNumber(kKeysFdVariable, keysFd) && keysFd >= 0 &&
        fcntl(static_cast<int>(keysFd), F_GETFD) >= 0)
        keysFd_ = static_cast<int>(keysFd);

    long long captureFd = -1;
    if (ReadNumber(kCaptureFdVariable, captureFd) && captureFd >= 0 &&
        fcntl(static_cast<int>(captureFd), F_GETFD) >= 0) {
        captureFd_ = static_cast<int>(captureFd);
        machine_.keyObserver = [this](KeySource, std::uint16_t key) {
            SendNote(CaptureNote::kKey, key);
        };
        machine_.screenObserver = [this](std::int64_t) { SendNote(CaptureNote::kScreen, 0); };
    }

    // Must follow the mapping step: the clock and the display copy block_ as it is now.
    machine_.clock = std::make_unique<GuestClock>(MakeClock(start, speed), block_);
    machine_.display = std::make_unique<GuestDisplay>(block_);
    machine_.liveKeyboard = std::make_unique<GuestKeyboard>(*this);
}

Guest::~Guest() {
    // Needs the block, so it comes before the unmapping; likewise the framebuffer lets go of the
    // shared pixels before they vanish.
    if (block_ != nullptr) block_->pace.store(machine_.PaceNow());
    if (mapping_ != nullptr) {
        machine_.framebuffer.Reclaim();
        munmap(mapping_, kSharedScreenBytes);
    }
    if (keysFd_ >= 0) close(keysFd_);
    if (captureFd_ >= 0) close(captureFd_);
}

void Guest::SendNote(std::uint8_t kind, std::uint16_t key) {
    if (captureFd_ < 0) return;
    // Zeroed so that the unused and padding bytes go out with defined values.
    CaptureNote note{};
    note.kind = kind;
    note.key = key;
    note.paceTime = machine_.PaceNow();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&note);
    std::size_t sent = 0;
    while (sent < sizeof note) {
        // Without MSG_NOSIGNAL a closed peer would end the program with SIGPIPE. A short send
        // continues from the bytes already sent.
        const ssize_t put = send(captureFd_, bytes + sent, sizeof note - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        sent += static_cast<std::size_t>(put);
    }
    std::uint8_t go = 0;
    ssize_t got;
    do {
        // An incomplete note gets no answer, so it counts as end of stream. The value of the
        // answering byte is ignored.
        got = sent == sizeof note ? read(captureFd_, &go, 1) : 0;
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        // The system has gone or stopped listening: nothing more to report.
        close(captureFd_);
        captureFd_ = -1;
    }
}

std::uint16_t Guest::PollKey() {
    if (keysFd_ < 0 || ended_) return 0;
    pollfd ready{keysFd_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return 0;
    std::uint8_t bytes[2];
    std::size_t have = 0;
    // Keys arrive whole; a half key is completed by waiting for its other byte.
    while (have < 2) {
        const ssize_t got = read(keysFd_, bytes + have, 2 - have);
        if (got < 0 && errno == EINTR) continue;
        // End of stream and read errors are treated alike, and a half key already read is dropped.
        if (got <= 0) {
            ended_ = true;
            return 0;
        }
        have += static_cast<std::size_t>(got);
    }
    // Low byte first: 0x1B then 0x01 gives 0x011B, the Esc word.
    const auto key = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    machine_.NoteKey(KeySource::Live, key);
    return key;
}

std::uint16_t Guest::WaitKeyFor(std::uint32_t ms) {
    constexpr std::uint16_t kEsc = 0x011B;
    if (keysFd_ < 0) return kEsc;
    const std::int64_t deadline = machine_.clock->Now() + ms;
    for (;;) {
        if (ended_) return kEsc;
        const std::uint16_t key = PollKey();
        if (key != 0) return key;
        // Tested again because PollKey may just have found the end of the stream, which also
        // returns 0.
        if (ended_) return kEsc;
        // Checked after PollKey, so a key already waiting wins over an expired deadline.
        if (ms != 0 && machine_.clock->Now() >= deadline) return 0;
        machine_.Present();
        // Run time passes on this screen while we wait.
        if (machine_.screenObserver) machine_.screenObserver(machine_.PaceNow());
        pollfd ready{keysFd_, POLLIN, 0};
        // Returns early when a key arrives; otherwise the 50 ms limit brings the loop round to
        // present again and check the deadline.
        poll(&ready, 1, 50);
    }
}

}  // namespace platform
