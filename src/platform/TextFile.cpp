/*
 * Delivers a file's characters one at a time through a single buffered block. Get asks RawAt for
 * the byte at position_, and RawAt has Load bring in the block holding it, so reading on, looking
 * ahead and seeking share one buffer. Ctrl-Z sets ended_, which Seek clears; a read error sets
 * failed_, which stays until the next successful Open.
 */
#include "platform/TextFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {
constexpr std::uint8_t kCarriageReturn = 0x0D;
constexpr std::uint8_t kLineFeed = 0x0A;
constexpr std::uint8_t kControlZ = 0x1A;
}  // namespace

TextFile::~TextFile() { Close(); }

TextOpenResult TextFile::Open(const char* name) {
    Close();
    if (name == nullptr) return TextOpenResult::kMissing;
    int fd;
    do {
        fd = open(name, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return errno == ENOENT || errno == ENOTDIR || errno == EISDIR ? TextOpenResult::kMissing
                                                                      : TextOpenResult::kUnreadable;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        close(fd);
        return TextOpenResult::kUnreadable;
    }
    // Opening a directory succeeds on Linux; under DOS there is no such file.
    if (S_ISDIR(status.st_mode)) {
        close(fd);
        return TextOpenResult::kMissing;
    }
    fd_ = fd;
    position_ = 0;
    blockLoaded_ = false;
    ended_ = false;
    failed_ = false;
    return TextOpenResult::kOpened;
}

int TextFile::Close() {
    if (fd_ < 0) return 0;
    const int result = close(fd_);
    fd_ = -1;
    blockLoaded_ = false;
    // Linux releases the descriptor even when close reports EINTR, so that counts as closed and is
    // not retried.
    return result == 0 || errno == EINTR ? 0 : -1;
}

bool TextFile::Load(std::uint64_t offset) {
    // Rounds down to a block start: offset 10000 gives block 8192, with its byte at index 1808.
    const std::uint64_t block = offset / kBlockSize * kBlockSize;
    if (blockLoaded_ && block == blockOffset_) return offset - blockOffset_ < blockLength_;
    if (!buffer_) buffer_ = std::make_unique<std::uint8_t[]>(kBlockSize);
    std::size_t length = 0;
    while (length < kBlockSize) {
        const ssize_t got = pread(fd_, buffer_.get() + length, kBlockSize - length,
                                  static_cast<off_t>(block + length));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            failed_ = true;
            // Earlier passes may have overwritten part of the buffer, so the block it held is no
            // longer usable.
            blockLoaded_ = false;
            return false;
        }
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    blockOffset_ = block;
    blockLength_ = length;
    blockLoaded_ = true;
    return offset - blockOffset_ < blockLength_;
}

int TextFile::RawAt(std::uint64_t offset) {
    if (fd_ < 0 || failed_) return kEnd;
    if (!Load(offset)) return kEnd;
    return buffer_[offset - blockOffset_];
}

int TextFile::Get() {
    if (ended_) return kEnd;
    int c = RawAt(position_);
    if (c == kEnd) return kEnd;
    if (c == kControlZ) {
        ended_ = true;
        return kEnd;
    }
    // The pair may straddle two blocks: with the carriage return at 8191, looking ahead loads
    // block 8192 over it, but c still holds the byte.
    if (c == kCarriageReturn && RawAt(position_ + 1) == kLineFeed) {
        ++position_;
        c = kLineFeed;
    }
    ++position_;
    return c;
}

void TextFile::Seek(std::uint64_t offset) {
    position_ = offset;
    ended_ = false;
}

}  // namespace platform
