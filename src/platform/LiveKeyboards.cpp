#include "platform/LiveKeyboards.h"

#include <time.h>

#include <fstream>
#include <iterator>

namespace platform {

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
    if (next_ >= keys_.size()) return kBiosEsc;
    return keys_[next_++];
}

std::uint16_t WindowKeyboard::WaitKey() {
    // Nobody can type at a headless display; answer as the file keyboard does.
    if (!machine_.display->Interactive()) return kBiosEsc;
    for (;;) {
        machine_.Present();
        std::uint16_t key;
        if (machine_.display->TakeKey(key)) return key;
        timespec pause{0, 10'000'000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace platform
