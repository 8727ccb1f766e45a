// A file read in DOS text mode: the one way the system reads its text files
// (the help file, the report files, the files it prints).
//
// Text mode delivers the bytes of the file with two changes: a carriage
// return directly before a line feed is dropped, and the byte 0x1A (Ctrl-Z)
// ends the file. A name that is a directory is no file: it fails to open
// exactly as a missing name does.
//
// The file is read in blocks of kBlockSize bytes; block k holds the file's
// bytes from kBlockSize * k, and a block is always read again from the same
// offset, so an offset taken with Tell () stays valid for Seek ().
#pragma once

#include <cstdint>
#include <memory>

namespace platform {

enum class TextOpenResult {
    kOpened,
    kMissing,     // no such file, or the name is a directory
    kUnreadable,  // the file is there but cannot be opened for reading
};

class TextFile {
  public:
    static constexpr std::size_t kBlockSize = 8192;
    static constexpr int kEnd = -1;

    TextFile() = default;
    ~TextFile();
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;

    // Opens `name` (relative to the working directory) for reading. Any file
    // open before is closed first.
    TextOpenResult Open(const char* name);
    bool IsOpen() const { return fd_ >= 0; }
    // 0, or -1 when the file could not be closed. Closing a closed file is 0.
    int Close();

    // The next character as text mode delivers it (0..255), or kEnd at the
    // end of the file, at a Ctrl-Z, or after a read error (Failed () tells).
    int Get();
    // The file offset of the character Get () delivers next.
    std::uint64_t Tell() const { return position_; }
    // Goes on reading at an offset given by Tell ().
    void Seek(std::uint64_t offset);
    bool Failed() const { return failed_; }

  private:
    // Makes the block holding `offset` the buffered one; false at the end of
    // the file or on a read error.
    bool Load(std::uint64_t offset);
    // The byte at the current position without text-mode rules, or kEnd.
    int RawAt(std::uint64_t offset);

    int fd_ = -1;
    std::unique_ptr<std::uint8_t[]> buffer_;  // allocated on the first read
    std::uint64_t blockOffset_ = 0;           // file offset of buffer_[0]
    std::size_t blockLength_ = 0;             // valid bytes in buffer_
    bool blockLoaded_ = false;
    std::uint64_t position_ = 0;
    bool ended_ = false;  // a Ctrl-Z was met at position_
    bool failed_ = false;
};

}  // namespace platform
