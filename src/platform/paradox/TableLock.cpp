#include "platform/paradox/TableLock.h"

#include <sys/stat.h>

#include <utility>

#include "platform/paradox/Errors.h"

namespace platform::paradox {
namespace {

// Whether fd is still the file at path: a holder that removed the lock file
// as this process opened it leaves a lock on a file nobody else will find.
bool StillThere(int fd, const std::string& path) {
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &named) != 0) return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

}  // namespace

TableLock::TableLock(TableLock&& other) noexcept
    : file_(std::move(other.file_)), path_(std::move(other.path_)), exclusive_(other.exclusive_) {}

TableLock& TableLock::operator=(TableLock&& other) noexcept {
    if (this != &other) {
        Release();
        file_ = std::move(other.file_);
        path_ = std::move(other.path_);
        exclusive_ = other.exclusive_;
    }
    return *this;
}

int TableLock::Acquire(const TableLocation& location, bool exclusive) {
    Release();
    const std::string path = SidecarPath(location, "LCK");
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = Io().Open(path, FileIo::Mode::Lock);
        if (fd == -kWriteProtected) fd = Io().Open(path, FileIo::Mode::Read);
        // Nowhere to lock: no process can change the table here either.
        if (fd == -kWriteProtected || fd == -kTableNotFound) return kOk;
        if (fd < 0) return -fd;
        FileHandle file(fd);
        int r = Io().Lock(fd, exclusive);
        if (r == -kTableBusy) return kTableBusy;
        if (r < 0) return kOk;  // a file system without locks
        if (!StillThere(fd, path)) continue;
        file_ = std::move(file);
        path_ = path;
        exclusive_ = exclusive;
        return kOk;
    }
    return kTableBusy;
}

void TableLock::Release() {
    if (!file_.valid()) return;
    // Only a holder that may hold it alone removes the file, while it
    // still holds it: a shared holder first makes sure no other one is left.
    if (exclusive_ || Io().Lock(file_.get(), true) == 0) Io().Remove(path_);
    file_.Reset();
    path_.clear();
}

}  // namespace platform::paradox
