#include "platform/SdlWindow.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

#include "platform/Palette.h"

namespace platform {

namespace {

constexpr std::size_t kKeyBufferSize = 15;
// Presenting more often than the eye can follow only costs time in fast runs.
constexpr std::uint64_t kMinFrameIntervalMs = 15;

struct KeyEntry {
    SDL_Scancode scancode;
    std::uint8_t scan;  // PC scan code (set 1)
    char normal;        // ASCII unshifted, 0 for an extended key
    char shifted;
};

// The keys of a US keyboard as the BIOS reports them.
constexpr KeyEntry kKeys[] = {
    {SDL_SCANCODE_ESCAPE, 0x01, 0x1B, 0x1B},
    {SDL_SCANCODE_1, 0x02, '1', '!'},
    {SDL_SCANCODE_2, 0x03, '2', '@'},
    {SDL_SCANCODE_3, 0x04, '3', '#'},
    {SDL_SCANCODE_4, 0x05, '4', '$'},
    {SDL_SCANCODE_5, 0x06, '5', '%'},
    {SDL_SCANCODE_6, 0x07, '6', '^'},
    {SDL_SCANCODE_7, 0x08, '7', '&'},
    {SDL_SCANCODE_8, 0x09, '8', '*'},
    {SDL_SCANCODE_9, 0x0A, '9', '('},
    {SDL_SCANCODE_0, 0x0B, '0', ')'},
    {SDL_SCANCODE_MINUS, 0x0C, '-', '_'},
    {SDL_SCANCODE_EQUALS, 0x0D, '=', '+'},
    {SDL_SCANCODE_BACKSPACE, 0x0E, 0x08, 0x08},
    {SDL_SCANCODE_TAB, 0x0F, 0x09, 0x00},
    {SDL_SCANCODE_Q, 0x10, 'q', 'Q'},
    {SDL_SCANCODE_W, 0x11, 'w', 'W'},
    {SDL_SCANCODE_E, 0x12, 'e', 'E'},
    {SDL_SCANCODE_R, 0x13, 'r', 'R'},
    {SDL_SCANCODE_T, 0x14, 't', 'T'},
    {SDL_SCANCODE_Y, 0x15, 'y', 'Y'},
    {SDL_SCANCODE_U, 0x16, 'u', 'U'},
    {SDL_SCANCODE_I, 0x17, 'i', 'I'},
    {SDL_SCANCODE_O, 0x18, 'o', 'O'},
    {SDL_SCANCODE_P, 0x19, 'p', 'P'},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A, '[', '{'},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B, ']', '}'},
    {SDL_SCANCODE_RETURN, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_KP_ENTER, 0x1C, 0x0D, 0x0D},
    {SDL_SCANCODE_A, 0x1E, 'a', 'A'},
    {SDL_SCANCODE_S, 0x1F, 's', 'S'},
    {SDL_SCANCODE_D, 0x20, 'd', 'D'},
    {SDL_SCANCODE_F, 0x21, 'f', 'F'},
    {SDL_SCANCODE_G, 0x22, 'g', 'G'},
    {SDL_SCANCODE_H, 0x23, 'h', 'H'},
    {SDL_SCANCODE_J, 0x24, 'j', 'J'},
    {SDL_SCANCODE_K, 0x25, 'k', 'K'},
    {SDL_SCANCODE_L, 0x26, 'l', 'L'},
    {SDL_SCANCODE_SEMICOLON, 0x27, ';', ':'},
    {SDL_SCANCODE_APOSTROPHE, 0x28, '\'', '"'},
    {SDL_SCANCODE_GRAVE, 0x29, '`', '~'},
    {SDL_SCANCODE_BACKSLASH, 0x2B, '\\', '|'},
    {SDL_SCANCODE_Z, 0x2C, 'z', 'Z'},
    {SDL_SCANCODE_X, 0x2D, 'x', 'X'},
    {SDL_SCANCODE_C, 0x2E, 'c', 'C'},
    {SDL_SCANCODE_V, 0x2F, 'v', 'V'},
    {SDL_SCANCODE_B, 0x30, 'b', 'B'},
    {SDL_SCANCODE_N, 0x31, 'n', 'N'},
    {SDL_SCANCODE_M, 0x32, 'm', 'M'},
    {SDL_SCANCODE_COMMA, 0x33, ',', '<'},
    {SDL_SCANCODE_PERIOD, 0x34, '.', '>'},
    {SDL_SCANCODE_SLASH, 0x35, '/', '?'},
    {SDL_SCANCODE_KP_DIVIDE, 0x35, '/', '/'},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37, '*', '*'},
    {SDL_SCANCODE_SPACE, 0x39, ' ', ' '},
    {SDL_SCANCODE_F1, 0x3B, 0, 0},
    {SDL_SCANCODE_F2, 0x3C, 0, 0},
    {SDL_SCANCODE_F3, 0x3D, 0, 0},
    {SDL_SCANCODE_F4, 0x3E, 0, 0},
    {SDL_SCANCODE_F5, 0x3F, 0, 0},
    {SDL_SCANCODE_F6, 0x40, 0, 0},
    {SDL_SCANCODE_F7, 0x41, 0, 0},
    {SDL_SCANCODE_F8, 0x42, 0, 0},
    {SDL_SCANCODE_F9, 0x43, 0, 0},
    {SDL_SCANCODE_F10, 0x44, 0, 0},
    {SDL_SCANCODE_HOME, 0x47, 0, 0},
    {SDL_SCANCODE_UP, 0x48, 0, 0},
    {SDL_SCANCODE_PAGEUP, 0x49, 0, 0},
    {SDL_SCANCODE_KP_MINUS, 0x4A, '-', '-'},
    {SDL_SCANCODE_LEFT, 0x4B, 0, 0},
    {SDL_SCANCODE_RIGHT, 0x4D, 0, 0},
    {SDL_SCANCODE_KP_PLUS, 0x4E, '+', '+'},
    {SDL_SCANCODE_END, 0x4F, 0, 0},
    {SDL_SCANCODE_DOWN, 0x50, 0, 0},
    {SDL_SCANCODE_PAGEDOWN, 0x51, 0, 0},
    {SDL_SCANCODE_INSERT, 0x52, 0, 0},
    {SDL_SCANCODE_DELETE, 0x53, 0, 0},
    {SDL_SCANCODE_KP_7, 0x47, '7', '7'},
    {SDL_SCANCODE_KP_8, 0x48, '8', '8'},
    {SDL_SCANCODE_KP_9, 0x49, '9', '9'},
    {SDL_SCANCODE_KP_4, 0x4B, '4', '4'},
    {SDL_SCANCODE_KP_5, 0x4C, '5', '5'},
    {SDL_SCANCODE_KP_6, 0x4D, '6', '6'},
    {SDL_SCANCODE_KP_1, 0x4F, '1', '1'},
    {SDL_SCANCODE_KP_2, 0x50, '2', '2'},
    {SDL_SCANCODE_KP_3, 0x51, '3', '3'},
    {SDL_SCANCODE_KP_0, 0x52, '0', '0'},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.', '.'},
};

// The BIOS word for a key press, 0 for a key the BIOS does not report.
std::uint16_t BiosKey(const SDL_Keysym& key) {
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool alt = (key.mod & KMOD_ALT) != 0;
    const bool caps = (key.mod & KMOD_CAPS) != 0;
    const bool numLock = (key.mod & KMOD_NUM) != 0;
    for (const KeyEntry& entry : kKeys) {
        if (entry.scancode != key.scancode) continue;
        const bool keypad =
            key.scancode >= SDL_SCANCODE_KP_1 && key.scancode <= SDL_SCANCODE_KP_PERIOD;
        char ascii = shift ? entry.shifted : entry.normal;
        if (keypad && !numLock) ascii = 0;  // the keypad's cursor keys
        const bool letter = entry.normal >= 'a' && entry.normal <= 'z';
        if (letter && caps) ascii = shift ? entry.normal : entry.shifted;
        if (letter && ctrl) ascii = static_cast<char>(entry.normal - 'a' + 1);
        if (alt) ascii = 0;
        return static_cast<std::uint16_t>((entry.scan << 8) | static_cast<std::uint8_t>(ascii));
    }
    return 0;
}

int ScaleToFit() {
    SDL_Rect usable;
    if (SDL_GetDisplayUsableBounds(0, &usable) != 0) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 1;
        usable.w = mode.w;
        usable.h = mode.h - 80;  // room for panels and the title bar
    }
    // The usable area still includes the window's title bar.
    usable.h -= 40;
    const int scale = std::min(usable.w / kScreenWidth, usable.h / kScreenHeight);
    return std::clamp(scale, 1, 4);
}

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    // Without a display SDL falls back to drivers that show nothing; those
    // count as a display only when asked for by name (SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool invisible = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 ||
                                                 SDL_strcmp(driver, "dummy") == 0);
    if (invisible && (asked == nullptr || SDL_strcasecmp(asked, driver) != 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    std::unique_ptr<SdlWindow> self(new SdlWindow());
    const int scale = ScaleToFit();
    self->window_ = SDL_CreateWindow("market", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     kScreenWidth * scale, kScreenHeight * scale, 0);
    if (self->window_ == nullptr) return nullptr;
    self->renderer_ = SDL_CreateRenderer(self->window_, -1, 0);
    if (self->renderer_ == nullptr) return nullptr;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    self->texture_ = SDL_CreateTexture(self->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    if (self->texture_ == nullptr) return nullptr;
    return self;
}

SdlWindow::~SdlWindow() {
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void SdlWindow::PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            if (quitHandler_) quitHandler_();
            std::exit(0);
        }
        if (event.type != SDL_KEYDOWN) continue;
        const std::uint16_t key = BiosKey(event.key.keysym);
        if (key != 0 && keys_.size() < kKeyBufferSize) keys_.push_back(key);
    }
}

void SdlWindow::Present(const Framebuffer& framebuffer, const CursorOverlay& cursor) {
    PumpEvents();
    const std::uint64_t now = SDL_GetTicks64();
    if (drawnOnce_ && now - lastDrawnMs_ < kMinFrameIntervalMs) return;
    drawnOnce_ = true;
    lastDrawnMs_ = now;

    static std::vector<std::uint8_t> composed(kScreenPixels);
    ComposeScreen(framebuffer, cursor, composed.data());
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &target, &pitch) != 0) return;
    for (int y = 0; y < kScreenHeight; ++y) {
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) + y * pitch);
        const std::uint8_t* source = composed.data() + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) row[x] = 0xFF000000u | kEgaPalette[source[x] & 0x0F];
    }
    SDL_UnlockTexture(texture_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
}

bool SdlWindow::TakeKey(std::uint16_t& key) {
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    return true;
}

// The tone is generated in SDL's audio thread; the system thread only sets
// the frequency.
struct SdlSpeaker::State {
    std::atomic<int> hertz{0};
    double phase = 0.0;
    int sampleRate = 44100;
};

namespace {
void FillTone(void* user, Uint8* stream, int length) {
    auto* state = static_cast<SdlSpeaker::State*>(user);
    auto* samples = reinterpret_cast<Sint16*>(stream);
    const int count = length / static_cast<int>(sizeof(Sint16));
    const int hertz = state->hertz.load(std::memory_order_relaxed);
    const double step = static_cast<double>(hertz) / state->sampleRate;
    for (int i = 0; i < count; ++i) {
        if (hertz <= 0) {
            samples[i] = 0;
            continue;
        }
        samples[i] = state->phase < 0.5 ? 4000 : -4000;
        state->phase += step;
        if (state->phase >= 1.0) state->phase -= 1.0;
    }
}
}  // namespace

std::unique_ptr<SdlSpeaker> SdlSpeaker::Open() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    std::unique_ptr<SdlSpeaker> self(new SdlSpeaker());
    self->state_ = std::make_unique<State>();
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = 44100;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = FillTone;
    want.userdata = self->state_.get();
    self->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (self->device_ == 0) return nullptr;
    self->state_->sampleRate = have.freq;
    SDL_PauseAudioDevice(self->device_, 0);
    return self;
}

SdlSpeaker::~SdlSpeaker() {
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

void SdlSpeaker::ToneOn(int hertz) { state_->hertz.store(hertz, std::memory_order_relaxed); }

void SdlSpeaker::ToneOff() { state_->hertz.store(0, std::memory_order_relaxed); }

void SdlShutdown() { SDL_Quit(); }

}  // namespace platform
