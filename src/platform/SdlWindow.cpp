/*
 * Shows the run's palette-indexed screen in an SDL window, turns the window's key, text and paste
 * events into BIOS key words, and plays a tone through SDL audio. Present drives the window: it
 * first pumps the pending events, which fill the key queue or set the stale flag, then draws if
 * enough time has passed or the window is stale. TakeKey hands out queued words but pumps nothing
 * itself, so keys arrive only as long as Present keeps being called. The speaker shares one state
 * object with SDL's audio thread, which keeps its own phase there and reads the frequency.
 * SdlShutdown comes last, after the window and speaker are destroyed.
 */
#include "platform/SdlWindow.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/Gb2312.h"
#include "platform/LiveKeyboards.h"
#include "platform/Palette.h"
#include "platform/Png.h"

namespace platform {

namespace {

// Limit for keys typed or composed at the window; a paste uses the larger limit below.
constexpr std::size_t kKeyBufferSize = 15;
// A paste is typed whole, up to this many keystrokes.
constexpr std::size_t kPasteLimit = 512;
// Presenting more often than the eye can follow only costs time in fast runs.
constexpr std::uint64_t kMinFrameIntervalMs = 15;

// One key: SDL's physical position for it and what it yields. Lookups scan the table from the top
// and take the first match.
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
    // The modifiers come from the event itself, so they are those in force when the key went down,
    // even if the event is handled later.
    const bool shift = (key.mod & KMOD_SHIFT) != 0;
    const bool ctrl = (key.mod & KMOD_CTRL) != 0;
    const bool alt = (key.mod & KMOD_ALT) != 0;
    const bool caps = (key.mod & KMOD_CAPS) != 0;
    const bool numLock = (key.mod & KMOD_NUM) != 0;
    for (const KeyEntry& entry : kKeys) {
        if (entry.scancode != key.scancode) continue;
        // The range covers the keypad's digits and its period. The keypad's / * - + and Enter lie
        // outside it and keep their characters whatever Num Lock says.
        const bool keypad =
            key.scancode >= SDL_SCANCODE_KP_1 && key.scancode <= SDL_SCANCODE_KP_PERIOD;
        char ascii = shift ? entry.shifted : entry.normal;
        if (keypad && !numLock) ascii = 0;  // the keypad's cursor keys
        const bool letter = entry.normal >= 'a' && entry.normal <= 'z';
        // Caps Lock affects letters alone, and Shift undoes it: with both, A gives 'a'.
        if (letter && caps) ascii = shift ? entry.normal : entry.shifted;
        // Ctrl outranks Shift and Caps Lock, so this comes after them: Ctrl+C gives 'c' - 'a' + 1
        // = 3.
        if (letter && ctrl) ascii = static_cast<char>(entry.normal - 'a' + 1);
        // Alt comes last because it clears the character whatever the other modifiers made of it,
        // leaving the scan code alone.
        if (alt) ascii = 0;
        // Scan code in the high byte, character in the low one: Shift+A is 0x1E41, Alt+A is
        // 0x1E00, the left arrow is 0x4B00.
        return static_cast<std::uint16_t>((entry.scan << 8) | static_cast<std::uint8_t>(ascii));
    }
    // No table entry has scan code 0, so a reported key cannot be mistaken for this.
    return 0;
}

// The PC scan code of the key that types this ASCII character unshifted or
// shifted (the main keyboard's, not the keypad's); 0 when none does.
std::uint8_t ScanOfAscii(char c) {
    for (const KeyEntry& entry : kKeys) {
        // Skipping the keypad keeps the answer independent of the table's order: '*' gives 0x09,
        // the 8 key, and not the keypad's 0x37.
        if (entry.scancode >= SDL_SCANCODE_KP_DIVIDE && entry.scancode <= SDL_SCANCODE_KP_PERIOD)
            continue;
        if (entry.normal == c || entry.shifted == c) return entry.scan;
    }
    return 0;
}

// The window's opening factor, from the first display's usable area, or its full mode if that is
// unknown, or 1 if neither can be had.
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
    // Whole-number division rounds down, and the tighter direction decides: a usable 1920x1080
    // leaves 1040 lines, so min(3, 2) = 2.
    const int scale = std::min(usable.w / kScreenWidth, usable.h / kScreenHeight);
    // A desktop smaller than the picture would give 0, so 1 is the least; 4 caps the opening size
    // on very large desktops.
    return std::clamp(scale, 1, 4);
}

// SDL's own log lines are not for the person at the terminal.
void QuietLog(void*, int, SDL_LogPriority, const char*) {}

// Keeps whatever a library prints on stderr away from the terminal for the
// lifetime of this object (the audio libraries report a missing sound card
// in many lines of their own).
class StderrSilenced {
  public:
    // Points descriptor 2 itself at /dev/null, so it also catches libraries that write without
    // stdio. This holds for the whole process: whatever other threads print to stderr meanwhile is
    // lost too.
    StderrSilenced() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        // Without a saved copy stderr could not be restored, so in that case it is left as it is.
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        // Descriptor 2 now holds its own reference to /dev/null, so this one is no longer needed.
        if (null >= 0) close(null);
    }
    ~StderrSilenced() {
        // Flushed before the switch back, so that anything still buffered goes to /dev/null and
        // not to the terminal.
        std::fflush(stderr);
        if (saved_ < 0) return;
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    StderrSilenced(const StderrSilenced&) = delete;
    StderrSilenced& operator=(const StderrSilenced&) = delete;

  private:
    int saved_ = -1;
};

}  // namespace

std::unique_ptr<SdlWindow> SdlWindow::Open(WindowTexts texts) {
    SDL_LogSetOutputFunction(QuietLog, nullptr);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
    // Without a display SDL falls back to drivers that show nothing; those
    // count as a display only when asked for by name (SDL_VIDEODRIVER).
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool invisible = driver != nullptr && (SDL_strcmp(driver, "offscreen") == 0 ||
                                                 SDL_strcmp(driver, "dummy") == 0);
    // Giving the subsystem back here balances the successful init above.
    if (invisible && (asked == nullptr || SDL_strcasecmp(asked, driver) != 0)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot be used. From here on an early return
    // destroys self, whose destructor releases whatever had been made by then.
    std::unique_ptr<SdlWindow> self(new SdlWindow());
    // The texts must be in place before the window is made, since Title() reads them.
    self->texts_ = std::move(texts);
    self->scale_ = ScaleToFit();
    self->window_ = SDL_CreateWindow(self->Title().c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, kScreenWidth * self->scale_,
                                     kScreenHeight * self->scale_, SDL_WINDOW_RESIZABLE);
    if (self->window_ == nullptr) return nullptr;
    // Keeps a resized window large enough for the whole picture at factor 1.
    SDL_SetWindowMinimumSize(self->window_, kScreenWidth, kScreenHeight);
    self->renderer_ = SDL_CreateRenderer(self->window_, -1, 0);
    if (self->renderer_ == nullptr) return nullptr;
    // SDL reads this hint when a texture is created, so it has to be set before the textures are.
    // It keeps the enlarged pixels sharp.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    self->texture_ = SDL_CreateTexture(self->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STREAMING, kScreenWidth, kScreenHeight);
    if (self->texture_ == nullptr) return nullptr;
    const WindowTexts& t = self->texts_;
    // The size must match exactly, because SDL_UpdateTexture below reads noteWidth x noteHeight
    // pixels. A note that does not match is left out, and the window opens without it.
    if (!t.note.empty() && t.noteWidth > 0 && t.noteHeight > 0 &&
        t.note.size() == static_cast<std::size_t>(t.noteWidth) * t.noteHeight) {
        self->noteTexture_ = SDL_CreateTexture(self->renderer_, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STATIC, t.noteWidth, t.noteHeight);
        // Failing to make the note's texture is not fatal; Draw checks for null.
        if (self->noteTexture_ != nullptr) {
            std::vector<std::uint32_t> rgb(t.note.size());
            // Palette index to opaque ARGB. The mask keeps the index within the 16 colours.
            for (std::size_t i = 0; i < rgb.size(); ++i)
                rgb[i] = 0xFF000000u | kEgaPalette[t.note[i] & 0x0F];
            SDL_UpdateTexture(self->noteTexture_, nullptr, rgb.data(),
                              t.noteWidth * static_cast<int>(sizeof(std::uint32_t)));
        }
    }
    // Text from the desktop's input method (and pasted text) comes as text
    // events, whatever the keyboard layout.
    SDL_StartTextInput();
    return self;
}

// Textures go before the renderer and the renderer before the window, since destroying a renderer
// also frees its textures. SDL itself stays up until SdlShutdown.
SdlWindow::~SdlWindow() {
    if (noteTexture_ != nullptr) SDL_DestroyTexture(noteTexture_);
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

// Joins the parts that are not empty with a middle dot, written as its two UTF-8 bytes. The name
// falls back to "market".
std::string SdlWindow::Title() const {
    std::string title = texts_.system.empty() ? std::string("market") : texts_.system;
    const std::string& drives =
        driver_ == KeyDriver::Script ? texts_.scriptDrives : texts_.keyboardDrives;
    if (!drives.empty()) title += " \xC2\xB7 " + drives;
    if (paused_ && !texts_.paused.empty()) title += " \xC2\xB7 " + texts_.paused;
    return title;
}

void SdlWindow::UpdateTitle() { SDL_SetWindowTitle(window_, Title().c_str()); }

void SdlWindow::DriverChanged(KeyDriver driver) {
    driver_ = driver;
    UpdateTitle();
}

void SdlWindow::SetListening(bool listening) {
    listening_ = listening;
    // Keys left unread are dropped, so they do not reach whoever listens next.
    if (!listening) keys_.clear();
}

// The one way into the key queue. Keys that arrive while nobody listens or while paused are
// dropped, not kept for later.
void SdlWindow::Queue(std::uint16_t key, std::size_t limit) {
    if (!listening_ || paused_) return;
    // The limit applies to the whole queue, whoever filled it: after a long paste, typed keys are
    // dropped until fewer than 15 are left.
    if (keys_.size() < limit) keys_.push_back(key);
}

// Turns UTF-8 text into key words, one character per round, for both text events and pastes.
void SdlWindow::QueueText(const char* text, std::size_t limit) {
    const std::size_t size = std::strlen(text);
    for (std::size_t i = 0; i < size;) {
        // Starting at 1 means the loop moves on even if the converter leaves the length alone.
        std::size_t length = 1;
        std::uint8_t bytes[2];
        const int count = Gb2312FromUtf8(text + i, size - i, length, bytes);
        i += length;
        if (count == 1 && bytes[0] >= 0x20 && bytes[0] < 0x7F) {
            const char c = static_cast<char>(bytes[0]);
            // Gives the same word as the key press would: 'A' becomes 0x1E41, just as BiosKey
            // makes it for Shift+A.
            Queue(static_cast<std::uint16_t>((ScanOfAscii(c) << 8) | bytes[0]), limit);
        } else if (count == 1 && (bytes[0] == '\n' || bytes[0] == '\r' || bytes[0] == '\t')) {
            // Pasted lines end with Enter; a tab is Tab.
            if (bytes[0] == '\r' && i < size && text[i] == '\n') ++i;
            Queue(bytes[0] == '\t' ? 0x0F09 : 0x1C0D, limit);
        } else if (count == 2) {
            // A two-byte character goes in as two keystrokes, lead byte first, with nothing in the
            // high byte.
            Queue(bytes[0], limit);
            Queue(bytes[1], limit);
        } else {
            // Also taken by ASCII control characters other than line ends and tab.
            Queue(kBiosRejected, limit);
        }
    }
}

void SdlWindow::WriteScreenshot(const Framebuffer& framebuffer, const CursorOverlay& cursor) {
    std::error_code error;
    std::string name;
    // Takes the first free number from 001 up, so earlier screenshots are kept. From 1000 on the
    // name simply grows a digit.
    for (int n = 1; n < 10000; ++n) {
        char candidate[32];
        std::snprintf(candidate, sizeof candidate, "market-shot-%03d.png", n);
        if (!std::filesystem::exists(candidate, error)) {
            name = candidate;
            break;
        }
    }
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    if (name.empty() || !WritePng(name, framebuffer, cursor)) {
        std::fprintf(stderr, "market: cannot write a screenshot into %s: %s\n",
                     std::filesystem::current_path(error).c_str(), std::strerror(errno));
        return;
    }
    std::fprintf(stderr, "market: screen written to %s\n", path.c_str());
}

// The order of the tests matters: the window's own shortcuts are handled and skipped before
// BiosKey, which would otherwise report them as keys.
void SdlWindow::PumpEvents(const Framebuffer& framebuffer, const CursorOverlay& cursor) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_QUIT) {
            if (!quitHandler_) std::exit(0);
            quitHandler_();
            // Events still waiting stay in SDL's queue for the next call.
            return;
        }
        if (event.type == SDL_WINDOWEVENT) {
            stale_ = true;  // resized or uncovered: draw again at once
            continue;
        }
        if (event.type == SDL_TEXTINPUT) {
            QueueText(event.text.text, kKeyBufferSize);
            continue;
        }
        if (event.type != SDL_KEYDOWN) continue;
        const SDL_Keysym& key = event.key.keysym;
        const bool alt = (key.mod & KMOD_ALT) != 0;
        const bool ctrl = (key.mod & KMOD_CTRL) != 0;
        const bool repeat = event.key.repeat != 0;
        if (alt && (key.scancode == SDL_SCANCODE_RETURN || key.scancode == SDL_SCANCODE_KP_ENTER)) {
            // Auto-repeat is swallowed, so holding the keys does not flip the mode back and forth.
            if (!repeat) {
                // The desktop mode's flag is made of more than one bit and includes the plain
                // full-screen bit, so the whole value is compared.
                const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) ==
                                  SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                stale_ = true;
            }
            continue;
        }
        if (key.scancode == SDL_SCANCODE_PAUSE) {
            if (!repeat) {
                paused_ = !paused_;
                UpdateTitle();
                // The picture itself has not changed, so without this Draw would return early and
                // the note would neither appear nor go away.
                stale_ = true;
            }
            continue;
        }
        if (ctrl && key.scancode == SDL_SCANCODE_F5) {
            if (!repeat) WriteScreenshot(framebuffer, cursor);
            continue;
        }
        // Pasting types the clipboard's text.
        const bool shift = (key.mod & KMOD_SHIFT) != 0;
        if ((ctrl && key.scancode == SDL_SCANCODE_V) ||
            (shift && key.scancode == SDL_SCANCODE_INSERT)) {
            // SDL hands over an allocated copy, which has to be freed with SDL_free.
            if (char* text = SDL_GetClipboardText()) {
                QueueText(text, kPasteLimit);
                SDL_free(text);
            }
            continue;
        }
        const std::uint16_t word = BiosKey(key);
        if (word == 0) continue;
        // A key that types a character comes again as text (above), which is
        // where the input method's characters arrive too.
        const std::uint8_t ascii = word & 0xFF;
        // Without this a typed letter would be queued twice. 'a' (0x1E61) is left to its text
        // event, while an arrow, Enter or Ctrl+C has no printable character and is queued here.
        if (SDL_IsTextInputActive() && !ctrl && !alt && ascii >= 0x20 && ascii < 0x7F) continue;
        Queue(word, kKeyBufferSize);
    }
}

// Events are pumped on every call, even when drawing is put off, so the frame limit does not delay
// keys.
void SdlWindow::Present(const Framebuffer& framebuffer, const CursorOverlay& cursor) {
    PumpEvents(framebuffer, cursor);
    const std::uint64_t now = SDL_GetTicks64();
    // A stale window skips the wait. Otherwise the screen is looked at no more than about 66 times
    // a second.
    if (!stale_ && now - lastDrawnMs_ < kMinFrameIntervalMs) return;
    lastDrawnMs_ = now;
    Draw(framebuffer, cursor);
}

void SdlWindow::Draw(const Framebuffer& framebuffer, const CursorOverlay& cursor) {
    // A member is reused so that the buffer is not allocated anew for each frame.
    std::vector<std::uint8_t>& composed = composed_;
    composed.resize(kScreenPixels);
    ComposeScreen(framebuffer, cursor, composed.data());
    // An unchanged screen in an unchanged window is not drawn again: waiting
    // for a key costs next to nothing.
    if (!stale_ && composed == shown_) return;
    stale_ = false;
    shown_ = composed;
    void* target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &target, &pitch) != 0) return;
    for (int y = 0; y < kScreenHeight; ++y) {
        // Rows are found by SDL's pitch, in bytes, because a locked texture's rows may be longer
        // than the picture is wide.
        auto* row =
            reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(target) + y * pitch);
        const std::uint8_t* source = composed.data() + y * kScreenWidth;
        for (int x = 0; x < kScreenWidth; ++x) row[x] = 0xFF000000u | kEgaPalette[source[x] & 0x0F];
    }
    SDL_UnlockTexture(texture_);

    // The largest whole factor the window holds, centred on black.
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    // At 1920x1080 this is min(3, 2) = 2, and the 1280x960 picture starts at (320, 60). An output
    // smaller than the picture still gets factor 1.
    scale_ = std::max(1, std::min(width / kScreenWidth, height / kScreenHeight));
    const SDL_Rect picture{(width - kScreenWidth * scale_) / 2,
                           (height - kScreenHeight * scale_) / 2, kScreenWidth * scale_,
                           kScreenHeight * scale_};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &picture);
    // The black strip under the picture: 1080 - (60 + 960) = 60 lines in the same example. The
    // note is drawn when it fits there whole, centred in the strip.
    const int below = height - (picture.y + picture.h);
    if (paused_ && noteTexture_ != nullptr && below >= texts_.noteHeight &&
        width >= texts_.noteWidth) {
        const SDL_Rect note{(width - texts_.noteWidth) / 2,
                            picture.y + picture.h + (below - texts_.noteHeight) / 2,
                            texts_.noteWidth, texts_.noteHeight};
        SDL_RenderCopy(renderer_, noteTexture_, nullptr, &note);
    }
    SDL_RenderPresent(renderer_);

    // The input method's candidate window goes where the system shows its
    // text cursor.
    CursorBar bar;
    if (CursorBarOf(cursor, bar)) {
        const int x = picture.x + bar.x * scale_;
        // The spot is a 16-pixel cell that ends where the bar ends, so a thin bar still marks a
        // full character: at y 110 with height 2 the cell starts at 96.
        const int y = picture.y + (bar.y + bar.height - 16) * scale_;
        // SDL is told only when the place has changed, as most frames would repeat it.
        if (x != imeX_ || y != imeY_) {
            SDL_Rect spot{x, y, 16 * scale_, 16 * scale_};
            SDL_SetTextInputRect(&spot);
            imeX_ = x;
            imeY_ = y;
        }
    }
}
// Oldest key first; with nothing queued, key is left untouched.
bool SdlWindow::TakeKey(std::uint16_t& key) {
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    return true;
}

// The tone is generated in SDL's audio thread; the system thread only sets
// the frequency.
struct SdlSpeaker::State {
    // The one field both threads use once the tone is playing; 0 means silence.
    std::atomic<int> hertz{0};
    // Position within the current wave, from 0 up to 1. It outlives each callback, so one buffer
    // continues the wave where the last one stopped.
    double phase = 0.0;
    int sampleRate = 44100;
};

namespace {
// SDL's audio callback: has to fill the whole buffer, whose length is given in bytes, even when
// silent.
void FillTone(void* user, Uint8* stream, int length) {
    auto* state = static_cast<SdlSpeaker::State*>(user);
    auto* samples = reinterpret_cast<Sint16*>(stream);
    const int count = length / static_cast<int>(sizeof(Sint16));
    // Read once per buffer, so a new tone starts with the next one. Relaxed order is enough, since
    // no other data is passed along with the number.
    const int hertz = state->hertz.load(std::memory_order_relaxed);
    // The part of a wave each sample covers: 441 Hz at 44100 samples a second is 0.01, so a wave
    // takes 100 samples, half of them high and half low.
    const double step = static_cast<double>(hertz) / state->sampleRate;
    for (int i = 0; i < count; ++i) {
        if (hertz <= 0) {
            samples[i] = 0;
            continue;
        }
        samples[i] = state->phase < 0.5 ? 4000 : -4000;
        state->phase += step;
        // Subtracting 1 rather than resetting to 0 keeps the remainder, so the pitch stays true
        // when a wave is not a whole number of samples.
        if (state->phase >= 1.0) state->phase -= 1.0;
    }
}
}  // namespace

std::unique_ptr<SdlSpeaker> SdlSpeaker::Open() {
    // Lasts to the end of the function, so it covers starting the audio system as well as opening
    // the device.
    StderrSilenced quiet;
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
    // The state lives on the heap, so its address stays good for the audio thread however the
    // owning pointers are moved.
    want.userdata = self->state_.get();
    // The final 0 allows no changes to the format: SDL converts for the device if it must, and
    // FillTone can rely on 16-bit mono samples.
    self->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (self->device_ == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    // A device opens paused, so the rate can be written here before the callback first runs.
    self->state_->sampleRate = have.freq;
    // Starts the callback, which plays silence until ToneOn sets a frequency.
    SDL_PauseAudioDevice(self->device_, 0);
    return self;
}

SdlSpeaker::~SdlSpeaker() {
    StderrSilenced quiet;
    // Closing the device stops the callback before state_ is freed, as members are destroyed after
    // this body has run.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
}

// Takes effect from the next buffer the audio thread fills; zero or less is silent.
void SdlSpeaker::ToneOn(int hertz) { state_->hertz.store(hertz, std::memory_order_relaxed); }

void SdlSpeaker::ToneOff() { state_->hertz.store(0, std::memory_order_relaxed); }

void SdlShutdown() {
    StderrSilenced quiet;
    // Ends every SDL subsystem at once, however often each was started, so windows and speakers
    // must be gone by then.
    SDL_Quit();
}

}  // namespace platform
