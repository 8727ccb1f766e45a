#include "platform/paradox/AppendFile.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/paradox/Errors.h"
#include "platform/paradox/FileIo.h"

namespace platform::paradox {
namespace {

// Reservations grow with the file (doubling it), from a first piece that
// costs a small log little disk to at most a piece that stays quick to
// scan after a crash.
constexpr std::uint64_t kFirstReservation = 64u << 10;
constexpr std::uint64_t kLargestReservation = 16u << 20;
constexpr std::uint64_t kPage = 4096;

int PwriteAll(int fd, std::uint64_t offset, const std::uint8_t* in, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::pwrite(fd, in, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -MapErrno(errno);
        }
        in += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

}  // namespace

AppendFile::~AppendFile() {
    if (view_ != nullptr) ::munmap(view_, mapped_);
}

int AppendFile::Reserve(FileIo& io, int fd, std::uint64_t atLeast) {
    const std::uint64_t piece = std::clamp(reserved_, kFirstReservation, kLargestReservation);
    std::uint64_t want = std::max(atLeast, reserved_ + piece);
    want = (want + kPage - 1) / kPage * kPage;
    if (want > static_cast<std::uint64_t>(INT64_MAX)) return -kDiskFull;
    if (int r = io.Reserve(fd, reserved_, want - reserved_); r < 0) return r;
    reserved_ = want;
    // A system that cannot map (or map more): the old view, if any, stays
    // valid and the rest is written through pwrite().
    io.MapShared(fd, want, &view_, &mapped_);
    return 0;
}

int AppendFile::StoreAt(int fd, std::uint64_t offset, const void* data, std::size_t size) {
    const auto* in = static_cast<const std::uint8_t*>(data);
    if (offset <= mapped_ && size <= mapped_ - offset) {
        std::memcpy(view_ + offset, in, size);
        return 0;
    }
    // What a failed pwrite() may have stored must be zeroed by a later cut.
    dirty_ = std::max(dirty_, offset + size);
    return PwriteAll(fd, offset, in, size);
}

int AppendFile::Write(FileIo& io, int fd, const void* data, std::size_t size) {
    if (size == 0) return 0;
    if (size > reserved_ - end_) {
        if (int r = Reserve(io, fd, end_ + size); r < 0) return r;
    }
    if (int r = StoreAt(fd, end_, data, size); r < 0) return r;
    end_ += size;
    dirty_ = std::max(dirty_, end_);
    return 0;
}

int AppendFile::ZeroRange(int fd, std::uint64_t from, std::uint64_t to) {
    static const std::uint8_t kZeros[4096] = {};
    while (from < to) {
        const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(to - from, sizeof kZeros));
        if (int r = StoreAt(fd, from, kZeros, n); r < 0) return r;
        from += n;
    }
    return 0;
}

int AppendFile::Cut(FileIo& io, int fd, std::uint64_t size) {
    if (size < dirty_) {
        if (int r = ZeroRange(fd, size, dirty_); r < 0) return r;
        dirty_ = size;
        end_ = std::min(end_, size);
    }
    if (size > reserved_) {
        if (int r = Reserve(io, fd, size); r < 0) return r;
    }
    end_ = size;
    dirty_ = std::max(dirty_, end_);
    return 0;
}

void AppendFile::Release(int fd) {
    if (view_ != nullptr) ::munmap(view_, mapped_);
    view_ = nullptr;
    mapped_ = 0;
    if (reserved_ > end_) {
        while (::ftruncate(fd, static_cast<off_t>(end_)) != 0 && errno == EINTR) {
        }
    }
    reserved_ = end_;
}

}  // namespace platform::paradox
