/*
 * Starts child processes with fork and exec and watches them from outside by polling. A test
 * usually makes the directory copy first, starts the program in it, and, for a window, starts the
 * X server before the program so that its DISPLAY entry can be passed in the environment. Shell
 * carries the xdotool calls, while key mapping, close requests and pixel reads open their own
 * short Xlib connection. Waiting is built on WaitUntil or on a similar loop around waitpid, and
 * destructors end and reap what was started.
 */
#include "MarketProcess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace app_tests {

namespace {

// The time is split because tv_nsec has to stay below one second: 1500 ms becomes 1 s and
// 500,000,000 ns.
void PauseMs(long ms) {
    timespec pause{ms / 1000, (ms % 1000) * 1'000'000};
    nanosleep(&pause, nullptr);
}

// A file that can't be opened reads as an empty string, because the failed stream is at its end at
// once. The result alone doesn't tell a missing file from an empty one.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool OnPath(const std::string& program) {
    int status = 0;
    Shell("command -v " + program + " >/dev/null 2>&1", &status);
    return status == 0;
}

}  // namespace

RunCopy::RunCopy() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string,
    // and it holds the real name afterwards.
    std::string pattern = (fs::temp_directory_path() / "market-app-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    top_ = pattern;
    path_ = top_ / "run";
    fs::copy(MARKET_RUN_DIR, path_, fs::copy_options::recursive);
}

RunCopy::~RunCopy() {
    // With an error code remove_all reports failure without throwing a filesystem_error, which
    // matters in a destructor.
    std::error_code ignored;
    fs::remove_all(top_, ignored);
}

void RunCopy::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

MarketProcess::MarketProcess(const fs::path& directory, const std::vector<std::string>& arguments,
                             const std::vector<std::string>& environment,
                             const std::string& program)
    : directory_(directory) {
    std::vector<std::string> argv{program.empty() ? std::string(MARKET_PROGRAM) : program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> env;
    // The name is compared with its equals sign, so a given "PATH=/x" matches the entry
    // "PATH=/bin" but not "PATHS=/bin".
    auto given = [&environment](const std::string& entry) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        for (const std::string& extra : environment)
            if (extra.rfind(name, 0) == 0) return true;
        return false;
    };
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string e = *entry;
        // The display variables of the test's own session are dropped, so the program reaches a
        // display only when the caller names one. PATH is left out here because it is put together
        // below.
        if (e.rfind("DISPLAY=", 0) == 0 || e.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
            e.rfind("PATH=", 0) == 0 || given(e))
            continue;
        env.push_back(e);
    }
    const char* path = std::getenv("PATH");
    if (!given("PATH="))
        env.push_back(std::string("PATH=") + MARKET_ACCESSORIES + ":" +
                      (path ? path : "/usr/bin:/bin"));
    env.insert(env.end(), environment.begin(), environment.end());
    // These arrays point into the strings of argv and env, so neither vector may change from here
    // until execve. The null at the end of each marks its length.
    std::vector<char*> args, envp;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const std::string out = (directory_ / "market.out").string();
    const std::string err = (directory_ / "market.err").string();
    pid_ = fork();
    // The child leaves by _exit, not exit, so it doesn't run the test program's exit handlers or
    // flush its copied stdio buffers. A failed chdir shows up as status 126 and a failed execve as
    // 127.
    if (pid_ == 0) {
        if (chdir(directory_.c_str()) != 0) _exit(126);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int n = open("/dev/null", O_RDONLY);
        dup2(n, 0);
        dup2(o, 1);
        dup2(e, 2);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
}

MarketProcess::~MarketProcess() {
    // A negative status_ means the process hasn't been reaped. Once it has been, the system may
    // give its number to another process, so no signal is sent then.
    if (pid_ > 0 && status_ < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool MarketProcess::WaitFor(int ms) {
    // waitpid hands over the end of a child just once, so later calls answer from the stored
    // status.
    if (status_ >= 0) return true;
    for (int waited = 0;; waited += 10) {
        int status = 0;
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            signalled_ = WIFSIGNALED(status);
            // A process ended by SIGKILL (9) gives 137. signalled_ tells this from a program that
            // itself exits with 137.
            status_ = signalled_ ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            return true;
        }
        if (waited >= ms) return false;
        PauseMs(10);
    }
}

void MarketProcess::Signal(int signal) const { kill(pid_, signal); }

std::string MarketProcess::Stdout() const { return Contents(directory_ / "market.out"); }
std::string MarketProcess::Stderr() const { return Contents(directory_ / "market.err"); }

// The condition is tested before the time limit, so it runs at least once even with ms 0. Only the
// pauses are counted: a slow condition, such as one that starts xdotool, makes the real wait
// longer than ms.
bool WaitUntil(const std::function<bool()>& condition, int ms) {
    for (int waited = 0;; waited += 20) {
        if (condition()) return true;
        if (waited >= ms) return false;
        PauseMs(20);
    }
}

std::string Shell(const std::string& command, int* status) {
    std::string text;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) *status = -1;
        return text;
    }
    std::array<char, 4096> buffer{};
    std::size_t got;
    // Output is read to its end before pclose, so the command can't block on a full pipe while it
    // is being waited for.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        text.append(buffer.data(), got);
    const int result = pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return text;
}

std::string TabledumpProgram() { return TABLEDUMP_PROGRAM; }
std::string MarketProgram() { return MARKET_PROGRAM; }

Xvfb::Xvfb() {
    // Returning early leaves display_ empty, which is what ok() tests.
    if (!OnPath("Xvfb") || !OnPath("xdotool")) return;
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        close(ready[0]);
        const int n = open("/dev/null", O_RDWR);
        dup2(n, 0);
        dup2(n, 1);
        dup2(n, 2);
        const std::string fd = std::to_string(ready[1]);
        // The option -displayfd lets the server choose a free display number and write it to the
        // pipe. The option -noreset keeps its state when the last client disconnects, which
        // matters because the helpers here connect only briefly.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent must close its writing end: otherwise the read below would never see the end of
    // the pipe if the server exits without writing a number.
    close(ready[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c;
    while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
}

Xvfb::~Xvfb() {
    // This guard also keeps kill from being called with -1, which would address every process the
    // user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

std::string Xvfb::Xdotool(const std::string& arguments, int* status) const {
    // The arguments pass through the shell, so callers must quote anything special to it.
    return Shell("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null", status);
}

unsigned long Xvfb::FindWindow(pid_t pid, int ms) const {
    unsigned long window = 0;
    // The program's window is the visible one that carries the system's
    // title: a window the video library makes and replaces while it sets up
    // its renderer may be found first and be gone a moment later.
    WaitUntil(
        [&] {
            std::istringstream ids(Xdotool("search --onlyvisible --pid " + std::to_string(pid)));
            for (unsigned long id = 0; ids >> id;) {
                if (WindowTitle(id).find("市场信息管理子系统") != std::string::npos) {
                    window = id;
                    return true;
                }
            }
            return false;
        },
        ms);
    return window;
}

void Xvfb::TypeText(const std::string& utf8) const {
    // The code points of the text.
    std::vector<unsigned long> points;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        // The lead byte gives the length of the UTF-8 sequence, and the mask keeps its payload
        // bits. For 市 (E5 B8 82) the length is 3 and the mask 0x0F, leaving 5; adding six bits
        // from each following byte gives 0x178, then 0x5E02.
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        unsigned long point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length && i + k < utf8.size(); ++k)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += length;
        points.push_back(point);
    }
    Display* x = XOpenDisplay(display_.c_str());
    if (x == nullptr) return;
    int low = 0, high = 0;
    XDisplayKeycodes(x, &low, &high);
    int perCode = 0;
    // The map holds perCode symbols for each key code, starting at low, hence the index (code -
    // low) * perCode + i below.
    KeySym* map = XGetKeyboardMapping(x, static_cast<KeyCode>(low), high - low + 1, &perCode);
    // Key codes with nothing on them, one a character, each mapped before
    // any is pressed, so that the program has the whole map when the keys come.
    std::string names;
    // The search runs from the highest code down and ends when the characters or the codes run
    // out. A repeated character takes a new code each time, since each turn uses up one point and
    // one code.
    for (int code = high; code >= low && !points.empty(); --code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            if (map[(code - low) * perCode + i] != NoSymbol) empty = false;
        if (!empty) continue;
        const unsigned long point = points.front();
        points.erase(points.begin());
        std::vector<KeySym> symbols(perCode, NoSymbol);
        // Latin-1 characters have keysyms equal to their code points; others add 0x1000000, so 市
        // becomes 0x1005E02. Filling both the plain and the shifted place makes Shift irrelevant.
        symbols[0] = symbols[1] = point < 0x100 ? point : 0x1000000 | point;
        XChangeKeyboardMapping(x, code, perCode, symbols.data(), 1);
        char name[16];
        std::snprintf(name, sizeof name, " U%04lX", point);
        names += name;
    }
    XFree(map);
    // XSync waits until the server has handled the mapping changes; the pause after it gives the
    // program time to take up the new map.
    XSync(x, False);
    XCloseDisplay(x);
    PauseMs(300);
    Xdotool("key" + names);
    PauseMs(100);
}

std::string Xvfb::WindowTitle(unsigned long window) const {
    std::string title = Xdotool("getwindowname " + std::to_string(window));
    while (!title.empty() && title.back() == '\n') title.pop_back();
    return title;
}

void Xvfb::Focus(unsigned long window) const {
    const std::string id = std::to_string(window);
    // Without a window manager the focus can be lost to a window still being
    // mapped: it is set until the server reports it.
    WaitUntil(
        [&] {
            Xdotool("windowfocus --sync " + id);
            std::istringstream focused(Xdotool("getwindowfocus"));
            unsigned long now = 0;
            focused >> now;
            return now == window;
        },
        10000);
    // The pointer is drawn on the screen: keep it out of pictures taken of
    // the window.
    Xdotool("mousemove 1599 1199");
}

bool Xvfb::Close(unsigned long window) const {
    Display* x = XOpenDisplay(display_.c_str());
    if (x == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // The result says only that the request was sent. The program decides whether to close, so a
    // test has to wait for its end separately.
    const Status sent = XSendEvent(x, window, False, NoEventMask, &event);
    XFlush(x);
    XCloseDisplay(x);
    return sent != 0;
}

Xvfb::Geometry Xvfb::WindowGeometry(unsigned long window) const {
    // All fields start at 0 and stay so if xdotool prints nothing, and Grab then returns no pixels
    // for such an area.
    Geometry geometry;
    std::istringstream lines(Xdotool("getwindowgeometry --shell " + std::to_string(window)));
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = line.substr(0, equals);
        const int value = std::atoi(line.c_str() + equals + 1);
        if (name == "X") geometry.x = value;
        if (name == "Y") geometry.y = value;
        if (name == "WIDTH") geometry.width = value;
        if (name == "HEIGHT") geometry.height = value;
    }
    return geometry;
}

std::vector<std::uint8_t> Xvfb::Grab(const Geometry& area) const {
    std::vector<std::uint8_t> rgb;
    if (area.width <= 0 || area.height <= 0) return rgb;
    Display* x = XOpenDisplay(display_.c_str());
    if (x == nullptr) return rgb;
    // Pixels come from the root window, so the area is in screen coordinates and shows whatever
    // lies on top there. It must be inside the screen, since X answers an area reaching beyond it
    // with an error instead of cropping it.
    XImage* image = XGetImage(x, DefaultRootWindow(x), area.x, area.y,
                              static_cast<unsigned>(area.width),
                              static_cast<unsigned>(area.height), AllPlanes, ZPixmap);
    if (image != nullptr) {
        rgb.reserve(static_cast<std::size_t>(area.width) * area.height * 3);
        // The virtual screen is 24-bit true colour: red, green and blue in
        // the masks of its visual.
        for (int y = 0; y < area.height; ++y)
            for (int col = 0; col < area.width; ++col) {
                const unsigned long pixel = XGetPixel(image, col, y);
                // The shifts bring each masked colour down to one byte: 0x123456 is stored as
                // 0x12, 0x34, 0x56.
                rgb.push_back(static_cast<std::uint8_t>((pixel & image->red_mask) >> 16));
                rgb.push_back(static_cast<std::uint8_t>((pixel & image->green_mask) >> 8));
                rgb.push_back(static_cast<std::uint8_t>(pixel & image->blue_mask));
            }
        XDestroyImage(image);
    }
    XCloseDisplay(x);
    return rgb;
}

}  // namespace app_tests
