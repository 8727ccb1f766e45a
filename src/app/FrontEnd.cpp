#include "app/FrontEnd.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/Options.h"
#include "platform/Clocks.h"
#include "platform/LiveKeyboards.h"
#include "platform/Machine.h"
#include "platform/Png.h"
#include "platform/Printer.h"
#include "platform/ProgramRunner.h"
#include "platform/SdlWindow.h"

namespace app {

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitKeyLimit = 3;

// Frames, the key log, the shot and the key limit.
class Capture {
  public:
    Capture(const Options& options, platform::Machine& machine)
        : options_(options), machine_(machine) {}
    ~Capture() {
        if (keyLog_ != nullptr) std::fclose(keyLog_);
    }

    bool Open() {
        if (options_.frames.empty()) return true;
        std::error_code error;
        std::filesystem::create_directories(options_.frames, error);
        keyLog_ = std::fopen((options_.frames + "/keys.tsv").c_str(), "w");
        if (keyLog_ == nullptr) {
            std::fprintf(stderr, "market: cannot write frames into %s\n", options_.frames.c_str());
            return false;
        }
        std::fputs("frame\tsource\tkey\n", keyLog_);
        std::fflush(keyLog_);
        return true;
    }

    // Called for every key after it was read and before it is acted on, so
    // frame N shows the screen key N was pressed on.
    void OnKey(platform::KeySource source, std::uint16_t code) {
        if (options_.maxKeys > 0 && keys_ >= options_.maxKeys) {
            Finish();
            platform::SdlShutdown();
            std::exit(kExitKeyLimit);
        }
        ++keys_;
        if (keyLog_ == nullptr) return;
        char name[32];
        std::snprintf(name, sizeof name, "/%06lld.png", static_cast<long long>(keys_));
        Write(options_.frames + name);
        std::fprintf(keyLog_, "%lld\t%s\t0x%04X\n", static_cast<long long>(keys_),
                     source == platform::KeySource::Script ? "script" : "live", code);
        std::fflush(keyLog_);
    }

    // The last screen; idempotent, so every way out of the run may call it.
    void Finish() {
        if (finished_) return;
        finished_ = true;
        if (keyLog_ != nullptr) Write(options_.frames + "/final.png");
        if (!options_.shot.empty()) Write(options_.shot);
    }

  private:
    void Write(const std::string& path) {
        if (platform::WritePng(path, machine_.framebuffer, machine_.cursor)) return;
        if (!warned_) std::fprintf(stderr, "market: cannot write %s\n", path.c_str());
        warned_ = true;
    }

    const Options& options_;
    platform::Machine& machine_;
    std::FILE* keyLog_ = nullptr;
    std::int64_t keys_ = 0;
    bool finished_ = false;
    bool warned_ = false;
};

}  // namespace

int RunFrontEnd(int argc, char** argv, int (*systemMain)()) {
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "market: %s\n%s", error.c_str(), UsageText());
        return kExitUsage;
    }
    std::vector<std::uint16_t> liveKeys;
    if (!options.liveKeys.empty() && !platform::FileKeyboard::Load(options.liveKeys, liveKeys)) {
        std::fprintf(stderr, "market: cannot read the live keys in %s\n", options.liveKeys.c_str());
        return kExitUsage;
    }

    platform::Machine machine;
    const std::int64_t start =
        options.today
            ? platform::CivilMs(options.today->year, options.today->month, options.today->day, 9, 0)
            : platform::CivilNowMs();
    machine.clock = platform::MakeClock(start, options.speed);

    platform::SdlWindow* window = nullptr;
    if (!options.headless) {
        if (auto opened = platform::SdlWindow::Open()) {
            window = opened.get();
            machine.display = std::move(opened);
            if (auto speaker = platform::SdlSpeaker::Open()) machine.speaker = std::move(speaker);
        }
    }
    if (!options.liveKeys.empty())
        machine.liveKeyboard = std::make_unique<platform::FileKeyboard>(std::move(liveKeys));
    else if (window != nullptr)
        machine.liveKeyboard = std::make_unique<platform::WindowKeyboard>(machine);
    machine.printer = std::make_unique<platform::FilePrinter>(options.printer);
    std::unique_ptr<platform::SharedScreen> shared = platform::SharedScreen::Create(machine);
    machine.runner = std::make_unique<platform::SpawnRunner>(machine, shared.get());

    Capture capture(options, machine);
    if (!capture.Open()) return kExitUsage;
    machine.keyObserver = [&capture](platform::KeySource source, std::uint16_t code) {
        capture.OnKey(source, code);
    };
    if (window != nullptr)
        window->SetQuitHandler([&capture] {
            capture.Finish();
            platform::SdlShutdown();
        });

    int status;
    {
        platform::ScopedMachine scope(machine);
        machine.Present();
        status = systemMain();
        machine.Present();
    }
    capture.Finish();
    machine.runner.reset();
    shared.reset();
    machine.display.reset();
    machine.speaker.reset();
    platform::SdlShutdown();
    return status;
}

}  // namespace app
