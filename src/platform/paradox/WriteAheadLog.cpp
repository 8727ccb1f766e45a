#include "platform/paradox/WriteAheadLog.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/paradox/Crc32.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/TableFile.h"

namespace platform::paradox {
namespace {

constexpr char kMagic[8] = {'P', 'X', 'W', 'A', 'L', '1', '\r', '\n'};
constexpr std::size_t kHeaderSize = 24;

std::uint32_t Fingerprint(const Schema& schema) {
    std::vector<std::uint8_t> bytes;
    for (const Field& f : schema.fields) {
        bytes.push_back(static_cast<std::uint8_t>(f.type));
        bytes.push_back(static_cast<std::uint8_t>(f.width));
    }
    bytes.push_back(static_cast<std::uint8_t>(schema.keyFields));
    return Crc32(0, bytes.data(), bytes.size());
}

std::size_t EntrySize(LogOp op, int recordSize) {
    return 1 + 4 + (op == LogOp::Delete ? 0 : static_cast<std::size_t>(recordSize)) + 4;
}

void MakeHeader(std::uint8_t* h, std::uint32_t stamp, const Schema& schema) {
    std::memcpy(h, kMagic, sizeof kMagic);
    PutLe32(h + 8, stamp);
    PutLe32(h + 12, static_cast<std::uint32_t>(schema.recordSize));
    PutLe32(h + 16, Fingerprint(schema));
    PutLe32(h + 20, Crc32(0, h, 20));
}

// A header MakeHeader wrote (whatever stamp and schema it names).
bool SoundHeader(const std::uint8_t* h) {
    return std::memcmp(h, kMagic, sizeof kMagic) == 0 && Le32(h + 20) == Crc32(0, h, 20);
}

}  // namespace

void LogWriter::Start(FileHandle file, std::uint64_t size, std::uint32_t stamp, const Schema& schema) {
    file_ = std::move(file);
    size_ = size;
    stamp_ = stamp;
    recordSize_ = schema.recordSize;
    broken_ = 0;
}

int LogWriter::Create(const std::string& path, std::uint32_t stamp, const Schema& schema) {
    Close();
    int fd = Io().Open(path, FileIo::Mode::CreateAppend);
    if (fd < 0) return -fd;
    FileHandle file(fd);
    std::uint8_t header[kHeaderSize];
    MakeHeader(header, stamp, schema);
    int r = Io().Write(fd, header, sizeof header);
    if (r < 0) {
        file.Reset();
        Io().Remove(path);
        return -r;
    }
    Start(std::move(file), kHeaderSize, stamp, schema);
    return kOk;
}

int LogWriter::Append(LogOp op, std::uint32_t position, const std::uint8_t* record) {
    if (broken_) return broken_;
    const std::size_t size = EntrySize(op, recordSize_);
    entry_.resize(size);
    entry_[0] = static_cast<std::uint8_t>(op);
    PutLe32(&entry_[1], position);
    if (op != LogOp::Delete) std::memcpy(&entry_[5], record, static_cast<std::size_t>(recordSize_));
    PutLe32(&entry_[size - 4], Crc32(stamp_, entry_.data(), size - 4));
    int r = Io().Write(file_.get(), entry_.data(), size);
    if (r < 0) {
        // The descriptor appends, so once the cut-back has succeeded the
        // next entry lands right after the last whole one.
        int t = Io().Truncate(file_.get(), size_);
        if (t < 0) broken_ = -t;
        return -r;
    }
    size_ += size;
    return kOk;
}

int LogWriter::Continue(const std::string& path, std::uint32_t stamp, const Schema& schema, std::uint64_t end) {
    Close();
    int fd = Io().Open(path, FileIo::Mode::Append);
    if (fd < 0) return -fd;
    FileHandle file(fd);
    if (int t = Io().Truncate(fd, end); t < 0) return -t;
    Start(std::move(file), end, stamp, schema);
    return kOk;
}

void LogWriter::Close() {
    file_.Reset();
    size_ = 0;
    broken_ = 0;
}

namespace {

// Bytes of the log through a window of about 1 MB that slides forward.
class LogWindow {
public:
    LogWindow(ByteSource& source) : source_(source), total_(source.Size()) {}
    std::uint64_t total() const { return total_; }
    // The bytes [offset, offset + size), or nullptr when the log ends
    // before them (*error is set when reading failed).
    const std::uint8_t* Get(std::uint64_t offset, std::size_t size, int* error) {
        if (offset > total_ || size > total_ - offset) return nullptr;
        if (offset < start_ || offset + size > start_ + buffer_.size()) {
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::size_t>(kChunk, size), total_ - offset));
            buffer_.resize(want);
            start_ = offset;
            if (int e = source_.Read(offset, buffer_.data(), want)) {
                buffer_.clear();
                *error = e;
                return nullptr;
            }
        }
        return buffer_.data() + (offset - start_);
    }

private:
    static constexpr std::size_t kChunk = 1 << 20;
    ByteSource& source_;
    std::uint64_t total_;
    std::uint64_t start_ = 0;
    std::vector<std::uint8_t> buffer_;
};

bool KnownOp(std::uint8_t op) {
    return op == static_cast<std::uint8_t>(LogOp::Append) || op == static_cast<std::uint8_t>(LogOp::Update) ||
           op == static_cast<std::uint8_t>(LogOp::Delete);
}

// Whether a whole entry with a good checksum starts at offset.
bool EntryAt(LogWindow& window, std::uint64_t offset, std::uint32_t stamp, int recordSize, int* error) {
    const std::uint8_t* op = window.Get(offset, 1, error);
    if (op == nullptr || !KnownOp(*op)) return false;
    const std::size_t size = EntrySize(static_cast<LogOp>(*op), recordSize);
    const std::uint8_t* e = window.Get(offset, size, error);
    return e != nullptr && Le32(e + size - 4) == Crc32(stamp, e, size - 4);
}

int Damaged(std::string* problem, const std::string& what) {
    if (problem) *problem = what;
    return kTableCorrupt;
}

}  // namespace

int ReplayLog(const std::string& path, TableData* table, bool* live, std::uint64_t* entries, std::string* problem,
              std::uint64_t* end) {
    *live = false;
    *entries = 0;
    if (end) *end = 0;
    int fd = Io().Open(path, FileIo::Mode::Read);
    if (fd < 0) return -fd == kTableNotFound ? kOk : -fd;
    FileHandle file(fd);
    std::int64_t fileSize = Io().Size(fd);
    if (fileSize < 0) return static_cast<int>(-fileSize);
    FileSource source(fd, static_cast<std::uint64_t>(fileSize));
    LogWindow window(source);
    int error = kOk;
    // A log shorter than its header was cut off as it was made and holds
    // nothing; any other failure to read is an I/O error, which must fail
    // the open rather than pass for the end of the log.
    const std::uint8_t* header = window.Get(0, kHeaderSize, &error);
    if (header == nullptr) return error;
    if (!SoundHeader(header)) {
        // A file whose data never reached the disk reads as zeros; anything
        // else is a damaged log, which holds changes that were acknowledged.
        for (std::uint64_t at = 0; at < window.total(); at += 4096) {
            const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(4096, window.total() - at));
            const std::uint8_t* bytes = window.Get(at, size, &error);
            if (bytes == nullptr) return error != kOk ? error : kTableCorrupt;
            for (std::size_t i = 0; i < size; ++i) {
                if (bytes[i] != 0) return Damaged(problem, "the header of the log " + path + " is damaged");
            }
        }
        return kOk;
    }
    // The log of the state before the .DB's is spent: a save that made the
    // .DB anew died before it could remove it. A .DB of any other stamp is
    // no proof that the log's changes are in it (its header may be damaged,
    // or the .DB put back from elsewhere): the log is kept.
    const std::uint32_t logStamp = Le32(header + 8);
    if (logStamp != table->stamp) {
        if (table->stamp != 0 && table->stamp == StampAfter(logStamp)) return kOk;
        return Damaged(problem, "the log " + path + " continues the table of stamp " + std::to_string(logStamp) +
                                    ", but the table has stamp " + std::to_string(table->stamp) +
                                    ", which is not the save that followed it; the log is kept");
    }
    std::uint8_t expected[kHeaderSize];
    MakeHeader(expected, table->stamp, table->schema);
    if (std::memcmp(header, expected, kHeaderSize) != 0) {
        return Damaged(problem, "the log " + path + " is for a table of another structure");
    }
    *live = true;

    const int recordSize = table->schema.recordSize;
    std::uint64_t offset = kHeaderSize;
    while (offset < window.total()) {
        if (!EntryAt(window, offset, table->stamp, recordSize, &error)) {
            if (error != kOk) return error;
            break;
        }
        const std::uint8_t* op = window.Get(offset, 1, &error);
        const std::size_t size = EntrySize(static_cast<LogOp>(*op), recordSize);
        const std::uint8_t* e = window.Get(offset, size, &error);
        const std::uint32_t position = Le32(e + 1);
        bool applied = false;
        switch (static_cast<LogOp>(e[0])) {
            case LogOp::Append: applied = table->ApplyAppend(e + 5, nullptr); break;
            case LogOp::Update: applied = table->ApplyUpdate(position, e + 5, nullptr); break;
            case LogOp::Delete: applied = table->ApplyDelete(position); break;
        }
        if (!applied) {
            // Every logged change was checked against the table before it
            // was written: one that does not apply means a log that does not
            // belong to this table.
            return Damaged(problem, "entry " + std::to_string(*entries + 1) + " of the log " + path +
                                        " does not apply to the table");
        }
        ++*entries;
        offset += size;
    }
    if (end) *end = offset;
    // The end of the log: a cut-off last entry is the change that was being
    // written when the process died, never acknowledged. Whole entries
    // after the bad bytes mean damage in the middle of the log.
    // Only a byte naming an operation can start an entry: the zeros of the
    // space reserved after the last entry are passed over a piece at a time.
    for (std::uint64_t at = offset + 1; at < window.total(); ++at) {
        const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(4096, window.total() - at));
        const std::uint8_t* bytes = window.Get(at, piece, &error);
        if (bytes == nullptr) return error != kOk ? error : kTableCorrupt;
        std::size_t skip = 0;
        while (skip < piece && !KnownOp(bytes[skip])) ++skip;
        at += skip;
        if (skip == piece) {
            --at;  // the loop steps on to the next piece
            continue;
        }
        if (EntryAt(window, at, table->stamp, recordSize, &error)) {
            return Damaged(problem, "the log " + path + " is damaged at byte " + std::to_string(offset) +
                                        ", before changes that were made");
        }
        if (error != kOk) return error;
    }
    return kOk;
}

int LogStamp(const std::string& path, bool* present, std::uint32_t* stamp) {
    *present = false;
    *stamp = 0;
    int fd = Io().Open(path, FileIo::Mode::Read);
    if (fd < 0) return -fd == kTableNotFound ? kOk : -fd;
    FileHandle file(fd);
    std::uint8_t header[kHeaderSize];
    int r = Io().ReadAt(fd, 0, header, sizeof header);
    if (r == -kTableCorrupt) return kOk;  // shorter than a header
    if (r < 0) return -r;
    if (!SoundHeader(header)) return kOk;
    *present = true;
    *stamp = Le32(header + 8);
    return kOk;
}

}  // namespace platform::paradox
