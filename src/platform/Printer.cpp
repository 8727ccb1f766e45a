#include "platform/Printer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {
constexpr std::uint8_t kReady = 0x90;
constexpr std::uint8_t kFailed = 0x08;
}  // namespace

FilePrinter::FilePrinter(std::string path) : path_(std::move(path)) {}

FilePrinter::~FilePrinter() {
    if (fd_ >= 0) close(fd_);
}

std::uint8_t FilePrinter::PrintChar(std::uint8_t byte) {
    if (failed_) return kFailed;
    if (fd_ < 0) {
        fd_ = open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd_ < 0) {
            failed_ = true;
            return kFailed;
        }
    }
    // One write a byte: the file is complete at every moment, even if the
    // run is ended from outside, and printer output is small.
    ssize_t written;
    do {
        written = write(fd_, &byte, 1);
    } while (written < 0 && errno == EINTR);
    // The byte's own result: reopening the file here would read a full disk
    // as ready again and lose the byte without a word.
    if (written != 1) {
        failed_ = true;
        return kFailed;
    }
    return kReady;
}

std::uint8_t FilePrinter::Status() {
    // The file is looked at afresh at every status read, as a printer's
    // status line reports the printer as it is now: a file that can no
    // longer be written reads off line before the next byte is lost, and
    // one that can be written again (the user has made room, or put the
    // directory back) reads ready again.
    int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // Nothing printed yet, or the file was removed: whether it could be
        // made, without leaving it behind.
        fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            close(fd);
            unlink(path_.c_str());
            if (fd_ >= 0) close(fd_);
            fd_ = -1;
            failed_ = false;
            return kReady;
        }
    }
    if (fd < 0) {
        failed_ = true;
        return kFailed;
    }
    // The bytes go to the file that is there now, not to one removed or
    // replaced under the old descriptor.
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
    failed_ = false;
    return kReady;
}

}  // namespace platform
