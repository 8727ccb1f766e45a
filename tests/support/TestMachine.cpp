/*
 * Supplies the devices behind a TestMachine. Each device except the clock keeps a reference to its
 * owner and records into, or takes from, the owner's public fields, so a test steers and checks
 * the system through those fields. The constructor fits the devices, enters a new temporary
 * directory, installs the machine and then resets the drawing state; the destructor takes down the
 * installation first and the directory last.
 */
#include "TestMachine.h"

#include "platform/Graphics.h"
#include "screen/SaveHeap.h"
#include "screen/Screen.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testing_support {

namespace {

// Time moves only through Sleep, which returns at once. A loop that polls Now without sleeping
// would see no time pass.
class VirtualClock final : public platform::Clock {
public:
    std::int64_t Now() override { return now_; }
    void Sleep(std::uint32_t ms) override { now_ += ms; }

private:
    // 1995-06-15 09:00, so tests see a fixed date.
    std::int64_t now_ = 803206800000;
};

// Start and stop both add an entry, so a tone lasts until the time of the next one: 440 Hz,
// Sleep(200), off gives {440, 0} and {0, 200} on a new machine.
class RecordingSpeaker final : public platform::Speaker {
public:
    explicit RecordingSpeaker(TestMachine& owner) : owner_(owner) {}
    void ToneOn(int hertz) override { owner_.tones.push_back({hertz, owner_.elapsed()}); }
    void ToneOff() override { owner_.tones.push_back({0, owner_.elapsed()}); }

private:
    TestMachine& owner_;
};

class ScriptedKeyboard final : public platform::LiveKeyboard {
public:
    explicit ScriptedKeyboard(TestMachine& owner) : owner_(owner) {}
    std::uint16_t WaitKey() override {
        // Answers without waiting, so a test whose keys have run out gets this key again and again
        // instead of hanging.
        if (owner_.liveKeys.empty()) return 0x011B;
        std::uint16_t key = owner_.liveKeys.front();
        owner_.liveKeys.pop_front();
        return key;
    }

private:
    TestMachine& owner_;
};

// Only Status uses up printerStatusScript; PrintChar answers with printerStatus and leaves the
// script alone. With a script of {0x10} and the default status, two Status calls give 0x10, then
// 0x90.
class CapturingPrinter final : public platform::PrinterPort {
public:
    explicit CapturingPrinter(TestMachine& owner) : owner_(owner) {}
    std::uint8_t PrintChar(std::uint8_t byte) override {
        owner_.printed.push_back(byte);
        return owner_.printerStatus;
    }
    std::uint8_t Status() override {
        if (owner_.printerStatusScript.empty()) return owner_.printerStatus;
        const std::uint8_t status = owner_.printerStatusScript.front();
        owner_.printerStatusScript.pop_front();
        return status;
    }

private:
    TestMachine& owner_;
};

class RecordingRunner final : public platform::ProgramRunner {
public:
    explicit RecordingRunner(TestMachine& owner) : owner_(owner) {}
    bool Run(const std::string& program) override {
        // Recorded before the callback runs, so onRun already finds the program in programsRun.
        // Without a callback each run reports success.
        owner_.programsRun.push_back(program);
        return owner_.onRun ? owner_.onRun(program) : true;
    }

private:
    TestMachine& owner_;
};

}  // namespace

TestMachine::TestMachine() {
    machine_.clock = std::make_unique<VirtualClock>();
    machine_.speaker = std::make_unique<RecordingSpeaker>(*this);
    machine_.liveKeyboard = std::make_unique<ScriptedKeyboard>(*this);
    machine_.printer = std::make_unique<CapturingPrinter>(*this);
    machine_.runner = std::make_unique<RecordingRunner>(*this);
    // The observer captures this, and the devices hold references to it, so the object must stay
    // at one address; copying is deleted for the class.
    machine_.keyObserver = [this](platform::KeySource source, std::uint16_t code) {
        keysRead.emplace_back(source, code);
        if (onKey) onKey(source, code);
    };
    start_ = machine_.clock->Now();

    std::string pattern = (std::filesystem::temp_directory_path() / "market-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters in place, so pattern holds the real
    // path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    previousDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_);
    // Held by pointer so that the installation can start here, after the devices are fitted, and
    // be ended first in the destructor.
    scope_ = new platform::ScopedMachine(machine_);
    // A fresh machine: display memory holds no save-under blocks, no
    // glyph has been read yet and the graphics library is as entering
    // graphics leaves it.
    SaveHeapReset();
    GlyphBufferReset();
    platform::TheGraphics().Defaults();
}

// The installation ends while machine_ still exists, and the old working directory is restored
// before the temporary one is deleted. The error_code overloads report failures without throwing,
// and they are ignored here.
TestMachine::~TestMachine() {
    delete scope_;
    std::error_code ignored;
    std::filesystem::current_path(previousDirectory_, ignored);
    std::filesystem::remove_all(directory_, ignored);
}

std::int64_t TestMachine::elapsed() const {
    return const_cast<platform::Machine&>(machine_).clock->Now() - start_;
}

// The name may contain subdirectories, which are made as needed; an existing file is replaced.
void TestMachine::WriteFile(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    std::filesystem::path path = directory_ / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void TestMachine::WriteFile(const std::string& name, const std::string& bytes) const {
    WriteFile(name, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::filesystem::path BuiltDotPath() { return MARKET_BUILT_DOT; }

// Throws when the built file is missing. Overwriting lets a test call this more than once.
void TestMachine::InstallDot() const {
    std::filesystem::copy_file(BuiltDotPath(), directory_ / "DOT",
                               std::filesystem::copy_options::overwrite_existing);
}

}  // namespace testing_support
