// A file written only at its end (the write-ahead log), through a shared
// mapping of space reserved ahead.
//
// Why: a change is acknowledged once its log entry is in the kernel's hands.
// A store into a MAP_SHARED mapping of the file is exactly that: the page it
// lands on is the file's page in the page cache, which outlives the process
// whatever kills it, so no system call is needed per entry. What a write()
// per entry gave besides, an error when the disk is full, comes from the
// reservation: the space under the mapping is reserved (FileIo::Reserve
// writes zeros there) before any entry is stored in it, so a full disk is
// an error of the Write that needed more room, never a SIGBUS at a store.
//
// Layout while open: the entries written, then zeros up to the reserved end
// (reserved space reads as zeros). A reader of the file after a crash sees
// the entries followed by zeros; Close trims the file to what was written.
// Where the system cannot map the file (FileIo::MapShared fails), writes go
// through pwrite() at the end instead, with the same results.
//
// Used by FileIo for the descriptors it opens in Mode::CreateAppend, from the
// one thread that uses the engine.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform::paradox {

class FileIo;

class AppendFile {
  public:
    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;

    // Bytes written (the logical size of the file).
    std::uint64_t end() const { return end_; }
    std::uint64_t reserved() const { return reserved_; }

    // Stores size bytes at the end. When the reserved space is short, first
    // reserves more through io.Reserve: its failure (-kDiskFull when the
    // disk has no room) is returned with nothing stored.
    int Write(FileIo& io, int fd, const void* data, std::size_t size);
    // Cuts the end back to size, zeroing what was stored beyond it (so that
    // nothing but zeros follows the end), or moves it forward over zeros.
    int Cut(FileIo& io, int fd, std::uint64_t size);
    // Unmaps and trims the file to its end (best effort: a file left longer
    // only has zeros after its end). Call before closing fd.
    void Release(int fd);

  private:
    int Reserve(FileIo& io, int fd, std::uint64_t atLeast);
    int StoreAt(int fd, std::uint64_t offset, const void* data, std::size_t size);
    int ZeroRange(int fd, std::uint64_t from, std::uint64_t to);

    std::uint8_t* view_ = nullptr;  // the file's first mapped_ bytes, shared
    std::size_t mapped_ = 0;
    std::uint64_t reserved_ = 0;  // bytes of the file with space reserved
    std::uint64_t end_ = 0;       // bytes written
    std::uint64_t dirty_ = 0;     // end of what may be non-zero (>= end_)
};

}  // namespace platform::paradox
