// Starting the accessory programs, as DOS program execution did: look the
// program up in the current directory, then along PATH (and, where the
// runner is given one, last in the directory of the system's own
// executable, where the build puts them); start it with no arguments; wait
// for its end. See GuestProtocol.h for what the program is given.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/GuestProtocol.h"
#include "platform/Machine.h"

namespace platform {

// The machine's framebuffer moved into a shared memory file that started
// programs inherit. While it exists the framebuffer's pixels live in it; on
// destruction they move back into the framebuffer's own storage.
// The machine must outlive it.
class SharedScreen {
  public:
    // Null when no shared memory can be had (the runner then starts programs
    // without a screen to draw on).
    static std::unique_ptr<SharedScreen> Create(Machine& machine);
    ~SharedScreen();
    SharedScreen(const SharedScreen&) = delete;
    SharedScreen& operator=(const SharedScreen&) = delete;

    int fd() const { return fd_; }
    SharedBlock& block() { return *block_; }

  private:
    SharedScreen(Machine& machine, int fd, std::uint8_t* mapping);
    Machine& machine_;
    int fd_;
    std::uint8_t* mapping_;
    SharedBlock* block_;
};

// The path a program name runs from: the current directory first, then each
// PATH directory in order (an empty entry is the current directory), then
// lastDirectory when it is not empty. A name with a slash is taken as a
// path. Only executable regular files count. Empty when none is found.
std::string FindProgram(const std::string& name, const std::string& lastDirectory = {});
// The directory of the running program's executable; empty when the system
// cannot tell.
std::string ExecutableDirectory();
// The first executable regular file of this name in the PATH directories,
// in order; empty when none. relativeToo: relative entries count, an empty
// one standing for the current directory (as for the accessory programs);
// otherwise only absolute directories do.
std::string FindOnPath(const std::string& name, bool relativeToo);

// Runs programs as children; waits for each while keeping the display
// presented, forwarding keys typed at the window to the child (which is the
// one live reader meanwhile) and ending the run at the machine's stop
// request. With capture, what the child reports (GuestProtocol.h) reaches
// the machine's observers as if the system had read it: a key as a key of
// source Accessory, passing time through screenObserver; and when the child
// ends, its last screen as a key 0 of source Accessory. The machine (and the
// shared screen, if any) must outlive the runner.
class SpawnRunner final : public ProgramRunner {
  public:
    // programDirectory: searched after PATH (FindProgram's lastDirectory).
    SpawnRunner(Machine& machine, SharedScreen* screen, bool capture = false,
                std::string programDirectory = {})
        : machine_(machine),
          screen_(screen),
          capture_(capture),
          programDirectory_(std::move(programDirectory)) {}
    bool Run(const std::string& program) override;

  private:
    Machine& machine_;
    SharedScreen* screen_;
    bool capture_;
    std::string programDirectory_;
};

}  // namespace platform
