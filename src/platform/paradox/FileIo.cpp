/*
 * Does the engine's file work with POSIX calls, behind an object that can be swapped. Callers
 * reach it through Io(), which gives the installed instance or else the one in PosixIo(). Failed
 * system calls mostly go through Failure, which keeps errno for LastSystemError and turns it into
 * an engine number; most methods return that number negated, but Map returns it positive.
 * Descriptors opened in Mode::CreateAppend also have an AppendFile in a table indexed by
 * descriptor, and Write, Truncate, Size and Close look there first. Neither that table nor the
 * installed pointer has a lock.
 */
#include "platform/paradox/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/paradox/AppendFile.h"
#include "platform/paradox/Errors.h"

namespace platform::paradox {
namespace {

FileIo& PosixIo() {
    static FileIo io;
    return io;
}

FileIo* installed = nullptr;

thread_local int lastSystemError = 0;

// Maps errno to an engine error number and remembers it for messages.
int Failure(int error) {
    lastSystemError = error;
    return MapErrno(error);
}

// The descriptors opened in Mode::CreateAppend, by number. The engine and
// its files are used from one thread.
std::vector<std::unique_ptr<AppendFile>>& AppendFiles() {
    static std::vector<std::unique_ptr<AppendFile>> files;
    return files;
}

// Null for a descriptor with no AppendFile, including one past the end of the table; callers then
// use the plain system call.
AppendFile* AppendFileOf(int fd) {
    auto& files = AppendFiles();
    return fd >= 0 && static_cast<std::size_t>(fd) < files.size() ? files[static_cast<std::size_t>(fd)].get()
                                                                   : nullptr;
}

// Forgets what a descriptor was (closed or about to be reused).
void ReleaseAppendFile(int fd) {
    if (AppendFile* file = AppendFileOf(fd)) {
        file->Release(fd);
        AppendFiles()[static_cast<std::size_t>(fd)].reset();
    }
}

}  // namespace

int LastSystemError() { return lastSystemError; }

int MapErrno(int error) {
    switch (error) {
        // A full disk, a spent quota and a file over the size limit are all reported as a full
        // disk.
        case ENOSPC:
#ifdef EDQUOT
        case EDQUOT:
#endif
        case EFBIG:
            return kDiskFull;
        case EROFS:
        case EACCES:
        case EPERM:
            return kWriteProtected;
        case ENOENT:
            return kTableNotFound;
        case ENOTDIR:
            return kDirectoryNotFound;
        case EMFILE:
        case ENFILE:
            return kNoFileHandles;
        case ENOMEM:
            return kOutOfMemory;
        default:
            return kHardwareError;
    }
}

int FileIo::Open(const std::string& path, Mode mode) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer (it is refused
    // below); on regular files the flag changes nothing.
    int flags = O_CLOEXEC | O_NONBLOCK;
    switch (mode) {
        case Mode::Read: flags |= O_RDONLY; break;
        case Mode::ReadWrite: flags |= O_RDWR; break;
        case Mode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        case Mode::Append: flags |= O_RDWR | O_APPEND; break;
        // No O_APPEND here: AppendFile writes at chosen offsets, and on Linux a pwrite() to an
        // O_APPEND descriptor goes to the end whatever its offset. O_RDWR, because a writable
        // shared mapping needs read access as well.
        case Mode::CreateAppend: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        // Created when absent but not truncated: opening a file to lock it must leave its contents
        // as they are.
        case Mode::Lock: flags |= O_RDWR | O_CREAT; break;
    }
    int fd;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return -Failure(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        // Kept before close(), which may change errno.
        int error = errno;
        ::close(fd);
        return -Failure(error);
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        // No system call failed here, so an older errno must not be left to appear in a message.
        lastSystemError = 0;
        return -kTableNotFound;
    }
    // A number closed behind our back is not the file it was.
    ReleaseAppendFile(fd);
    if (mode == Mode::CreateAppend) {
        auto& files = AppendFiles();
        const auto slot = static_cast<std::size_t>(fd);
        if (slot >= files.size()) files.resize(slot + 1);
        files[slot] = std::make_unique<AppendFile>();
    }
    return fd;
}

int FileIo::Close(int fd) {
    // Comes before close(), because trimming the reserved zeros needs the descriptor still open.
    ReleaseAppendFile(fd);
    return ::close(fd) == 0 ? 0 : -Failure(errno);
}

// Reads exactly size bytes or fails, and leaves the file position alone. A short read only moves
// the loop on: with 4096 bytes wanted and 1000 read, 3096 remain at offset + 1000. Reaching the
// end of the file early counts as damage.
int FileIo::ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
    auto* out = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = ::pread(fd, out, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -Failure(errno);
        }
        if (n == 0) return -kTableCorrupt;
        out += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

int FileIo::Write(int fd, const void* buffer, std::size_t size) {
    if (AppendFile* file = AppendFileOf(fd)) return file->Write(*this, fd, buffer, size);
    const auto* in = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = ::write(fd, in, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -Failure(errno);
        }
        in += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

int FileIo::WriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t size) {
    const auto* in = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = ::pwrite(fd, in, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -Failure(errno);
        }
        in += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return 0;
}

int FileIo::Truncate(int fd, std::uint64_t size) {
    // Cut keeps the AppendFile's own end in step. A bare ftruncate() would take away file pages
    // under its mapping, and a later store there would raise SIGBUS.
    if (AppendFile* file = AppendFileOf(fd)) return file->Cut(*this, fd, size);
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : -Failure(errno);
}

int FileIo::Reserve(int fd, std::uint64_t offset, std::uint64_t size) {
    // The end of the range must fit a signed 64-bit offset. The test subtracts because offset +
    // size could itself wrap.
    if (offset > static_cast<std::uint64_t>(INT64_MAX) || size > static_cast<std::uint64_t>(INT64_MAX) - offset) {
        return -kDiskFull;
    }
    // Zeros written, not fallocate(): written pages are the file system's
    // to place when it writes them back (ext4 reserves their blocks at the
    // write, so a full disk fails here), while allocated but unwritten
    // blocks would join the journal's ordered data, and every sync of
    // another file (a save) would write the log out with it.
    static const std::uint8_t kZeros[64 << 10] = {};
    // Each piece points at the same 64 KB of zeros, so one call covers up to 4 MB; 150 KB takes
    // pieces of 64, 64 and 22 KB.
    constexpr int kPieces = 64;
    iovec pieces[kPieces];
    while (size > 0) {
        int count = 0;
        std::uint64_t bytes = 0;
        for (; count < kPieces && bytes < size; ++count) {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(sizeof kZeros, size - bytes));
            pieces[count].iov_base = const_cast<std::uint8_t*>(kZeros);
            pieces[count].iov_len = n;
            bytes += n;
        }
        // This overwrites whatever the range holds, so a caller must pass only space with nothing
        // to keep. After a short write the pieces are built anew from the advanced offset.
        ssize_t n = ::pwritev(fd, pieces, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -Failure(errno);
        }
        offset += static_cast<std::uint64_t>(n);
        size -= static_cast<std::uint64_t>(n);
    }
    return 0;
}

int FileIo::Sync(int fd) { return ::fsync(fd) == 0 ? 0 : -Failure(errno); }

// Syncing the directory is what makes a rename or a new name in it last through a power cut. The
// result is 0 whatever happens, so a caller cannot tell from it whether the sync took place.
int FileIo::SyncDirectory(const std::string& directory) {
    int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 0;  // nothing more we can do for the directory entry
    ::fsync(fd);
    ::close(fd);
    return 0;
}

std::int64_t FileIo::Size(int fd) {
    // fstat() would also count the reserved zeros after the last entry.
    if (AppendFile* file = AppendFileOf(fd)) return static_cast<std::int64_t>(file->end());
    struct stat st {};
    if (::fstat(fd, &st) != 0) return -Failure(errno);
    return static_cast<std::int64_t>(st.st_size);
}

int FileIo::Rename(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : -Failure(errno);
}

int FileIo::Remove(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return 0;
    return -Failure(errno);
}

namespace {

// The deleter of a file's mapping, which also tells its length.
struct Unmap {
    std::size_t length;
    void operator()(const std::uint8_t* p) const { ::munmap(const_cast<std::uint8_t*>(p), length); }
};

}  // namespace

bool FileMappedBytes(const std::shared_ptr<const void>& owner, const std::uint8_t** base, std::size_t* size) {
    // The deleter is found only if owner came from the mmap() branch of Map. Heap copies and the
    // empty mapping have other deleters and give false.
    const Unmap* unmap = std::get_deleter<Unmap>(owner);
    if (unmap == nullptr) return false;
    *base = static_cast<const std::uint8_t*>(owner.get());
    *size = unmap->length;
    return true;
}

int FileIo::Map(int fd, std::uint64_t size, Mapping* out) {
    static const std::uint8_t kNothing = 0;
    // mmap() refuses a length of 0, so an empty file gets a non-null address with no bytes to read
    // and nothing to free.
    if (size == 0) {
        *out = Mapping(&kNothing, [](const std::uint8_t*) {});
        return 0;
    }
    // Matters where size_t has 32 bits: the cast below would turn 5 GB into 1 GB.
    if (size > static_cast<std::uint64_t>(SIZE_MAX)) return kOutOfMemory;
    const auto length = static_cast<std::size_t>(size);
    void* view = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    if (view != MAP_FAILED) {
        *out = Mapping(static_cast<const std::uint8_t*>(view), Unmap{length});
        return 0;
    }
    // A file system that cannot map: the bytes are read instead.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(length));
    if (copy == nullptr) return kOutOfMemory;
    if (int r = ReadAt(fd, 0, copy, length); r < 0) {
        std::free(copy);
        return -r;
    }
    *out = Mapping(copy, [](const std::uint8_t* p) { std::free(const_cast<std::uint8_t*>(p)); });
    return 0;
}

int FileIo::MapShared(int fd, std::uint64_t size, std::uint8_t** view, std::size_t* mapped) {
    if (size == 0 || size > static_cast<std::uint64_t>(SIZE_MAX)) return -kOutOfMemory;
    const auto length = static_cast<std::size_t>(size);
    // The first call maps the file; later ones resize the mapping with mremap(), which may move
    // it, so addresses taken from the old view must not be used afterwards. On failure view and
    // mapped are unchanged and an earlier mapping still stands.
    void* moved = *view == nullptr ? ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                                   : ::mremap(*view, *mapped, length, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) return -Failure(errno);
    *view = static_cast<std::uint8_t*>(moved);
    *mapped = length;
    return 0;
}

int FileIo::Lock(int fd, bool exclusive) {
    int r;
    do {
        // LOCK_NB gives up at once instead of waiting, and a lock held elsewhere comes back as
        // kTableBusy. flock() ties the lock to the open file, so closing its last descriptor
        // releases it.
        r = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
    } while (r != 0 && errno == EINTR);
    if (r == 0) return 0;
    if (errno == EWOULDBLOCK) return -kTableBusy;
    return -Failure(errno);
}

FileIo& Io() { return installed ? *installed : PosixIo(); }

// Instances may nest, but must be destroyed in the reverse order of their making, or installed is
// left pointing at the wrong one. The FileIo is not owned and must outlive the scope.
ScopedFileIo::ScopedFileIo(FileIo& io) : previous_(installed) { installed = &io; }
ScopedFileIo::~ScopedFileIo() { installed = previous_; }

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor and lose it.
    if (this != &other) {
        Reset();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void FileHandle::Reset() {
    if (fd_ >= 0) Io().Close(fd_);
    fd_ = -1;
}

int FileHandle::CloseChecked() {
    if (fd_ < 0) return 0;
    int result = Io().Close(fd_);
    // Forgotten even when Close failed, so that a later Reset cannot close a number that may by
    // then belong to another file.
    fd_ = -1;
    return result < 0 ? -result : 0;
}

// The texts are string literals, never null and not to be freed; a number without a case gets the
// general text.
const char* ErrorText(int error) {
    switch (error) {
        case kOk: return "no error";
        case kDriveNotReady: return "drive not ready";
        case kDirectoryNotFound: return "directory not found";
        case kTableCorrupt: return "table is damaged";
        case kIndexCorrupt: return "primary index is damaged";
        case kTypeMismatch: return "data type mismatch";
        case kOutOfRange: return "argument out of range";
        case kBadArgument: return "invalid argument";
        case kOutOfMemory: return "not enough memory";
        case kDiskFull: return "not enough disk space";
        case kNoFileHandles: return "no more file handles";
        case kNoTableHandles: return "no more table handles";
        case kBadDate: return "invalid date";
        case kBadFieldName: return "invalid field name";
        case kBadFieldHandle: return "invalid field handle";
        case kBadTableHandle: return "invalid table handle";
        case kNotInitialized: return "engine not initialized";
        case kStructuresDiffer: return "table structures are different";
        case kAlreadyInitialized: return "engine already initialized";
        case kTableIsOpen: return "operation not possible on an open table";
        case kRecordNotFound: return "record not found";
        case kKeyViolation: return "key violation";
        case kBadTableName: return "invalid table name";
        case kEndOfTable: return "end of table";
        case kStartOfTable: return "start of table";
        case kNoRecordHandles: return "no more record handles";
        case kBadRecordHandle: return "invalid record handle";
        case kTableEmpty: return "operation on an empty table";
        case kTableNotFound: return "table not found";
        case kSecondaryIndexNotFound: return "secondary index not found";
        case kWriteProtected: return "disk is write-protected";
        case kRecordTooLong: return "record too long to index";
        case kHardwareError: return "general hardware error";
        case kTableFull: return "table is full";
        case kTableBusy: return "table is busy (another program has it open)";
        default: return "engine error";
    }
}

}  // namespace platform::paradox
