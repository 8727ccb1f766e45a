// The file operations the engine performs, behind one replaceable object so
// that tests can make a disk fill up or a directory turn write-protected at a
// chosen moment. Every call returns 0 (or a byte count) on success and an
// engine error number, negated, on failure; MapErrno does the one mapping
// from system errors to engine numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::paradox {

class FileIo {
public:
    virtual ~FileIo() = default;

    // CreateAppend: a new, empty file every write of which lands at its end
    // (logs: after a cut-back the next entry follows the last whole one).
    enum class Mode { Read, ReadWrite, CreateTruncate, Append, CreateAppend };
    // Returns a descriptor (>= 0) or -error.
    virtual int Open(const std::string& path, Mode mode);
    virtual int Close(int fd);
    // Reads exactly size bytes at offset; -kTableCorrupt when the file ends first.
    virtual int ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size);
    // Writes all of size bytes at the current position (append for logs).
    virtual int Write(int fd, const void* buffer, std::size_t size);
    virtual int Truncate(int fd, std::uint64_t size);
    virtual int Sync(int fd);
    virtual int SyncDirectory(const std::string& directory);
    // Size of an open file, or -error.
    virtual std::int64_t Size(int fd);
    virtual int Rename(const std::string& from, const std::string& to);
    // Removing a file that is not there succeeds.
    virtual int Remove(const std::string& path);
};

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
