#include "app/FrontEnd.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/KeyNames.h"
#include "app/Options.h"
#include "platform/Clocks.h"
#include "platform/LiveKeyboards.h"
#include "platform/Machine.h"
#include "platform/Png.h"
#include "platform/Printer.h"
#include "platform/ProgramRunner.h"
#include "platform/SdlWindow.h"
#include "platform/Signals.h"
#include "platform/Video.h"
#include "platform/paradox/TableName.h"
#include "screen/AsciiFont.h"

namespace app {

namespace {

namespace fs = std::filesystem;

constexpr int kExitUsage = 2;
constexpr int kExitCut = 3;

// The bytes of MAKETDOC.TUR the key reader plays.
constexpr std::uintmax_t kScriptLimit = 2047;

void Say(const std::string& line) { std::fprintf(stderr, "market: %s\n", line.c_str()); }

// True when path can be written: it is opened for appending (created if
// need be, and then removed again), so nothing in it is lost by the check.
bool CanWrite(const std::string& path, std::string& reason) {
    std::error_code error;
    const bool existed = fs::exists(path, error);
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (file == nullptr) {
        reason = std::strerror(errno);
        return false;
    }
    std::fclose(file);
    if (!existed) fs::remove(path, error);
    return true;
}

std::string Absolute(const std::string& path) {
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (error) return path;
    std::string normal = absolute.lexically_normal().string();
    if (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

// The files of a run directory the system reads at start-up. The system
// itself says nothing on the terminal about them (a missing script just
// idles, a missing glyph file shows blanks), so the front-end does.
void WarnAboutRunDirectory(const Options& options, const std::string& programDirectory) {
    const std::string here = Absolute(".");
    platform::paradox::TableLocation config;
    if (platform::paradox::LocateTable("CONFIG", &config) != 0 || !config.exists) {
        Say("no CONFIG table in " + here +
            ": this is not a run directory (scripts/demo lays a fresh one in demo-run/, "
            "a copy of build/run)");
    } else if (std::FILE* file = std::fopen(config.dbPath.c_str(), "rb")) {
        std::fclose(file);
    } else {
        Say("warning: cannot read the CONFIG table " + config.dbPath + ": " + std::strerror(errno));
    }
    struct Needed {
        const char* name;
        const char* without;
    };
    const bool scriptPlays = options.keyboard != KeyboardMode::Live;
    const Needed needed[] = {
        {"DOT", "Chinese text shows blank"},
        {"SWHELP.DOC", "the help windows are empty"},
        {"MAKETDOC.TUR", "no keystroke script: the system only idles"},
    };
    for (const Needed& file : needed) {
        if (!scriptPlays && std::strcmp(file.name, "MAKETDOC.TUR") == 0) continue;
        std::FILE* opened = std::fopen(file.name, "rb");
        if (opened == nullptr) {
            Say(std::string("warning: cannot read ") + file.name + " in " + here + ": " +
                std::strerror(errno) + " (" + file.without + ")");
            continue;
        }
        std::fclose(opened);
    }
    // The accessory programs are looked up as the runner does: here, along
    // PATH, then beside the market executable, where the build puts them.
    const Needed programs[] = {
        {"calculat.com", "F2 does nothing"},
        {"calendar.com", "the calendar does nothing"},
    };
    for (const Needed& program : programs) {
        if (platform::FindProgram(program.name, programDirectory).empty())
            Say(std::string("warning: cannot find ") + program.name + " in " + here +
                ", on PATH or beside market" +
                (programDirectory.empty() ? std::string() : " in " + programDirectory) + " (" +
                program.without + ")");
    }
    std::error_code error;
    const std::uintmax_t size = fs::file_size("MAKETDOC.TUR", error);
    if (scriptPlays && !error && size > kScriptLimit)
        Say("warning: MAKETDOC.TUR has " + std::to_string(size) + " bytes; the key reader plays " +
            std::to_string(kScriptLimit) + ", so the last " + std::to_string(size - kScriptLimit) +
            " are lost");
}

// A frame file of a run: six digits and .png.
bool IsNumberedFrame(const std::string& name) {
    if (name.size() != 10 || name.compare(6, 4, ".png") != 0) return false;
    for (int i = 0; i < 6; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

// Frames, the key log, the shot, the key limit and the idle end.
class Capture {
  public:
    Capture(const Options& options, platform::Machine& machine)
        : options_(options), machine_(machine) {}
    ~Capture() {
        if (keyLog_ != nullptr) std::fclose(keyLog_);
    }

    // Checks and opens every output before the run; false after a message.
    bool Open() {
        std::string reason;
        // The printer file too: a run whose printer reads off line from the
        // first report on would fall out of step with its script.
        if (!CanWrite(options_.printer, reason)) {
            Say("cannot write --printer=" + options_.printer + " (" + Absolute(options_.printer) +
                "): " + reason);
            return false;
        }
        if (!options_.video.empty()) {
            video_ = platform::VideoRecorder::Start(options_.video, reason);
            if (!video_) {
                Say(reason);
                return false;
            }
        }
        if (!options_.shot.empty() && !CanWrite(options_.shot, reason)) {
            Say("cannot write --shot=" + options_.shot + " (" + Absolute(options_.shot) +
                "): " + reason);
            return false;
        }
        if (options_.frames.empty()) return true;
        std::error_code error;
        fs::create_directories(options_.frames, error);
        if (error) {
            Say("cannot write frames into --frames=" + options_.frames + ": " + error.message());
            return false;
        }
        // A folder used before loses the frames of that run, so that the two
        // never mix.
        for (const fs::directory_entry& entry : fs::directory_iterator(options_.frames, error)) {
            const std::string name = entry.path().filename().string();
            if (IsNumberedFrame(name) || name == "final.png") fs::remove(entry.path(), error);
        }
        keyLog_ = std::fopen((options_.frames + "/keys.tsv").c_str(), "w");
        if (keyLog_ == nullptr) {
            Say("cannot write frames into --frames=" + options_.frames + ": " +
                std::strerror(errno));
            return false;
        }
        std::fputs("frame\tsource\tkey\tname\n", keyLog_);
        std::fflush(keyLog_);
        return true;
    }

    // Called for every key after it was read and before it is acted on, so
    // frame N shows the screen key N was pressed on.
    void OnKey(platform::KeySource source, std::uint16_t code) {
        if (source == platform::KeySource::Script && machine_.scriptSpent) {
            // Nothing but idle keys is left; they show nothing new, and the
            // film ends where the script did.
            if (idleKeys_ == 0) filmEnd_ = machine_.PaceNow();
            ++idleKeys_;
            if (options_.headless && idleKeys_ >= kIdleKeysToEnd) {
                machine_.RequestStop(kExitCut,
                                     "market: the keystroke script ended without "
                                     "leaving the system; ended after " +
                                         std::to_string(idleKeys_) + " idle keys (status 3)");
                machine_.CheckStop();
            }
            CountKey();
            return;
        }
        if (source != platform::KeySource::Accessory) CountKey();
        if (keyLog_ == nullptr) return;
        ++frames_;
        char name[32];
        std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(frames_));
        Write(options_.frames + name);
        std::fprintf(keyLog_, "%lld\t%s\t0x%04X\t%s\n", static_cast<long long>(frames_),
                     SourceName(source), code, KeyName(source, code).c_str());
        std::fflush(keyLog_);
    }

    // The last screen; idempotent, so every way out of the run may call it.
    // False when an output could not be written (said on stderr).
    bool Finish() {
        if (finished_) return !failed_;
        finished_ = true;
        if (keyLog_ != nullptr) Write(options_.frames + "/final.png");
        if (!options_.shot.empty()) Write(options_.shot);
        if (video_) {
            const std::int64_t end = filmEnd_ >= 0 ? filmEnd_ : machine_.PaceNow();
            if (filmEnd_ < 0) video_->Picture(end, machine_.framebuffer, machine_.cursor);
            std::string error;
            if (!video_->Finish(end, error)) {
                Say(error);
                failed_ = true;
            }
            video_.reset();
        }
        return !failed_;
    }

    // Run time passes on the screen as it stands, from paceTime on.
    void OnTime(std::int64_t paceTime) {
        if (video_ && filmEnd_ < 0)
            video_->Picture(paceTime, machine_.framebuffer, machine_.cursor);
    }

    // Whether accessory programs must report what they show.
    bool CapturesAccessories() const { return keyLog_ != nullptr || video_ != nullptr; }

  private:
    // --max-keys: a key read after the limit ends the run before it acts.
    void CountKey() {
        if (options_.maxKeys > 0 && keys_ >= options_.maxKeys) {
            machine_.RequestStop(kExitCut, "market: ended after " + std::to_string(keys_) +
                                               " keys (--max-keys, status 3)");
            machine_.CheckStop();
        }
        ++keys_;
    }

    void Write(const std::string& path) {
        if (platform::WritePng(path, machine_.framebuffer, machine_.cursor)) return;
        if (!failed_) Say("cannot write " + Absolute(path) + ": " + std::strerror(errno));
        failed_ = true;
    }

    const Options& options_;
    platform::Machine& machine_;
    std::FILE* keyLog_ = nullptr;
    std::int64_t keys_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t idleKeys_ = 0;
    std::unique_ptr<platform::VideoRecorder> video_;
    std::int64_t filmEnd_ = -1;  // pace time the script was found spent, -1: not
    bool finished_ = false;
    bool failed_ = false;
};

// What the window says, in UTF-8 (this file is compiled without the GB2312
// execution character set), and the paused note drawn under the picture
// when there is room, in the system's 8x16 ASCII glyphs.
platform::WindowTexts WindowTextsForRun() {
    platform::WindowTexts texts;
    texts.system = "瀚舟商务管理系统【市场信息管理子系统】";
    texts.scriptDrives = "自动演示（按键脚本）";
    texts.keyboardDrives = "键盘操作";
    texts.paused = "已暂停（按 Pause 继续）";
    const std::string note = "Paused - press Pause to go on";
    texts.noteWidth = static_cast<int>(note.size()) * 8;
    texts.noteHeight = 16;
    texts.note.assign(static_cast<std::size_t>(texts.noteWidth) * texts.noteHeight, 0);
    for (std::size_t i = 0; i < note.size(); ++i) {
        const auto c = static_cast<unsigned char>(note[i]);
        for (int row = 0; row < 16; ++row) {
            const std::uint8_t bits = AsciiFont[c * 16 + row];
            for (int bit = 0; bit < 8; ++bit)
                if (bits & (0x80 >> bit))
                    texts.note[static_cast<std::size_t>(row) * texts.noteWidth + i * 8 + bit] = 14;
        }
    }
    return texts;
}

}  // namespace

int RunFrontEnd(int argc, char** argv, int (*systemMain)()) {
    return RunFrontEnd(argc, argv, SystemEntry{systemMain, nullptr});
}

int RunFrontEnd(int argc, char** argv, const SystemEntry& system) {
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        Say(error + " (market --help lists the options)");
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(UsageText(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(VersionText(), stdout);
        return 0;
    }
    std::vector<std::uint16_t> liveKeys;
    if (!options.liveKeys.empty() && !platform::FileKeyboard::Load(options.liveKeys, liveKeys)) {
        Say("cannot read the live keys in --live-keys=" + options.liveKeys + " (" +
            Absolute(options.liveKeys) + "): " + std::strerror(errno));
        return kExitUsage;
    }

    platform::Machine machine;
    Capture capture(options, machine);
    if (!capture.Open()) return kExitUsage;
    const std::string programDirectory = platform::ExecutableDirectory();
    WarnAboutRunDirectory(options, programDirectory);

    const std::int64_t start =
        options.today
            ? platform::CivilMs(options.today->year, options.today->month, options.today->day, 9, 0)
            : platform::CivilNowMs();
    machine.clock = platform::MakeClock(start, options.speed);

    platform::SdlWindow* window = nullptr;
    if (!options.headless) {
        if (auto opened = platform::SdlWindow::Open(WindowTextsForRun())) {
            window = opened.get();
            machine.display = std::move(opened);
            if (auto speaker = platform::SdlSpeaker::Open())
                machine.speaker = std::move(speaker);
            else
                machine.speaker = std::make_unique<platform::SilentSpeaker>(
                    [] { Say("no sound device: the alarm is silent"); });
        }
    }
    options.headless = window == nullptr;
    if (options.keyboard == KeyboardMode::Live && window == nullptr && options.liveKeys.empty()) {
        Say("--keyboard needs a window or the keys of --live-keys=FILE, and no window can be "
            "opened here");
        return kExitUsage;
    }
    if (window != nullptr && options.liveKeys.empty())
        machine.liveKeyboard = std::make_unique<platform::WindowKeyboard>(machine);
    else
        machine.liveKeyboard =
            std::make_unique<platform::FileKeyboard>(std::move(liveKeys), &machine);
    machine.keyboardAfterScript = options.keyboard == KeyboardMode::AfterScript;
    machine.SetDriver(options.keyboard == KeyboardMode::Live ? platform::KeyDriver::Keyboard
                                                             : platform::KeyDriver::Script);
    machine.printer = std::make_unique<platform::FilePrinter>(options.printer);
    std::unique_ptr<platform::SharedScreen> shared = platform::SharedScreen::Create(machine);
    machine.runner = std::make_unique<platform::SpawnRunner>(
        machine, shared.get(), capture.CapturesAccessories(), programDirectory);

    machine.keyObserver = [&capture](platform::KeySource source, std::uint16_t code) {
        capture.OnKey(source, code);
    };
    machine.screenObserver = [&capture](std::int64_t paceTime) { capture.OnTime(paceTime); };
    // Every end of the run from outside goes this way: the tables are closed
    // first, then the frames finished.
    machine.stopHandler = [&](int status, const std::string& reason) {
        if (system.closeTables != nullptr) system.closeTables();
        const bool written = capture.Finish();
        platform::SdlShutdown();
        if (!reason.empty()) std::fprintf(stderr, "%s\n", reason.c_str());
        std::fflush(nullptr);
        std::exit(written || status != 0 ? status : kExitUsage);
    };
    if (window != nullptr) window->SetQuitHandler([&machine] { machine.RequestClose(); });
    platform::InstallStopSignals();

    int status;
    {
        platform::ScopedMachine scope(machine);
        machine.Present();
        status = system.run();
        machine.Present();
    }
    if (!capture.Finish() && status == 0) status = kExitUsage;
    // A signal that came while the last screens and the film were written
    // still tells how the run ended.
    if (const int signal = platform::PendingStopSignal(); signal != 0) status = 128 + signal;
    machine.runner.reset();
    shared.reset();
    machine.display.reset();
    machine.speaker.reset();
    platform::SdlShutdown();
    return status;
}

}  // namespace app
