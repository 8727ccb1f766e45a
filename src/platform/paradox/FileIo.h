// The file operations the engine performs, behind one replaceable object so
// that tests can make a disk fill up or a directory turn write-protected at a
// chosen moment. Every call returns 0 (or a byte count) on success and an
// engine error number, negated, on failure; MapErrno does the one mapping
// from system errors to engine numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform::paradox {

// A read-only view of the bytes of a whole file, valid while any copy of it
// lives (even after the file has been renamed over or removed).
using Mapping = std::shared_ptr<const std::uint8_t>;

class FileIo {
public:
    virtual ~FileIo() = default;

    // CreateAppend: a new, empty file every write of which lands at its end
    // (logs: after a cut-back the next entry follows the last whole one).
    // Its writes are stores into a shared mapping of space reserved ahead
    // (AppendFile.h): each is in the file, safe from the death of the
    // process, once Write returns; Truncate cuts the end back and Size is
    // the end. Until it is closed the file may be longer than that end,
    // with zeros after it.
    // Lock: a lock file, opened for writing and made when missing.
    enum class Mode { Read, ReadWrite, CreateTruncate, Append, CreateAppend, Lock };
    // Returns a descriptor (>= 0) or -error. Only regular files are opened
    // (a FIFO or a device named like a table file gives -kTableNotFound, and
    // opening never waits for a writer).
    virtual int Open(const std::string& path, Mode mode);
    virtual int Close(int fd);
    // Reads exactly size bytes at offset; -kTableCorrupt when the file ends first.
    virtual int ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);
    // Writes all of size bytes at the current position (append for logs).
    virtual int Write(int fd, const void* buffer, std::size_t size);
    // Writes all of size bytes at offset, leaving the position alone.
    virtual int WriteAt(int fd, std::uint64_t offset, const void* buffer, std::size_t size);
    virtual int Truncate(int fd, std::uint64_t size);
    // Reserves disk space for the bytes [offset, offset + size) of a file
    // opened for writing by writing zeros there: stores into a mapping of
    // that space then never fail for want of room. 0, or
    // -error (-kDiskFull when the disk has no room; the file may then have
    // grown by zeros all the same).
    virtual int Reserve(int fd, std::uint64_t offset, std::uint64_t size);
    virtual int Sync(int fd);
    virtual int SyncDirectory(const std::string& directory);
    // Size of an open file, or -error.
    virtual std::int64_t Size(int fd);
    virtual int Rename(const std::string& from, const std::string& to);
    // Removing a file that is not there succeeds.
    virtual int Remove(const std::string& path);
    // The first size bytes of an open file as one view (mapped where the
    // system can, read otherwise); 0 or an engine error number.
    virtual int Map(int fd, std::uint64_t size, Mapping* out);
    // Makes *view (the first *mapped bytes of an open file, mapped shared
    // and writable; null and 0 for none) a view of its first size bytes,
    // which may move it. Stores into the view are the file's bytes. 0, or
    // -error with *view and *mapped left as they were (and still valid).
    // The view is released with munmap(*view, *mapped).
    virtual int MapShared(int fd, std::uint64_t size, std::uint8_t** view, std::size_t* mapped);
    // An advisory lock on an open file, which the system drops when the
    // descriptor is closed or the process dies: exclusive for a process that
    // may change the table, shared for one that only reads it. 0, or
    // -kTableBusy when another open file holds a lock that excludes it.
    virtual int Lock(int fd, bool exclusive);
};

// The system's error number (errno) of the last file operation that failed
// in this thread, for messages that give the system's reason; 0 when the
// failure did not come from the system.
int LastSystemError();

// The installed file operations (the plain POSIX ones unless a test put its
// own in place).
FileIo& Io();

// Installs io for the lifetime of this object.
class ScopedFileIo {
public:
    explicit ScopedFileIo(FileIo& io);
    ~ScopedFileIo();
    ScopedFileIo(const ScopedFileIo&) = delete;
    ScopedFileIo& operator=(const ScopedFileIo&) = delete;

private:
    FileIo* previous_;
};

// errno -> engine error number (ENOSPC 41, EROFS/EACCES 124, ...).
int MapErrno(int error);

// The bytes of a Mapping that FileIo::Map made by mapping its file (not by
// reading it into memory): false for any other owner.
bool FileMappedBytes(const std::shared_ptr<const void>& owner, const std::uint8_t** base, std::size_t* size);

// An open descriptor that closes itself.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() { Reset(); }
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset();
    // Closes and reports a failed close (a late write error on some systems).
    int CloseChecked();

private:
    int fd_ = -1;
};

}  // namespace platform::paradox
