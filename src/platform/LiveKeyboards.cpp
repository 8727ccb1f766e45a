#include "platform/LiveKeyboards.h"

#include <time.h>

#include <fstream>
#include <iterator>

namespace platform {

namespace {
std::int64_t RealMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}
}  // namespace

bool FileKeyboard::Load(const std::string& path, std::vector<std::uint16_t>& keys) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) return false;
    keys.clear();
    // A last odd byte is half a key and is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        keys.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    return true;
}

std::uint16_t FileKeyboard::WaitKey() {
    if (machine_ != nullptr) machine_->NoteScreen();
    if (next_ < keys_.size()) return keys_[next_++];
    if (machine_ != nullptr && machine_->driver == KeyDriver::Keyboard) {
        machine_->RequestStop(kExitKeysUsedUp,
                              "market: the live keys ran out before the system was left "
                              "(status 3)");
        machine_->CheckStop();
    }
    if (machine_ != nullptr) machine_->Sleep(kUnreadHelpMs);
    return kBiosEsc;
}

std::uint16_t WindowKeyboard::WaitKey() {
    // Nobody can type at a headless display; answer as the file keyboard does.
    if (!machine_.display->Interactive()) return kBiosEsc;
    machine_.display->SetListening(true);
    // The screen stands while the person decides.
    machine_.Present();
    machine_.NoteScreen();
    const bool scriptDrives = machine_.driver == KeyDriver::Script;
    // A virtual clock stands still while we wait: then the half minute is
    // real time.
    const bool virtualTime = machine_.clock->Speed() <= 0.0;
    const std::int64_t deadline =
        virtualTime ? RealMs() + kLiveIdleMs : machine_.clock->Now() + kLiveIdleMs;
    for (;;) {
        machine_.Present();
        if (machine_.closePending) return kBiosClose;
        std::uint16_t key;
        if (machine_.display->TakeKey(key)) return key;
        if (scriptDrives && (virtualTime ? RealMs() : machine_.clock->Now()) >= deadline)
            return kBiosEsc;
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace platform
