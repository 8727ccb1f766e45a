#include "platform/paradox/WriteAheadLog.h"

#include <array>
#include <cstring>
#include <vector>

#include "platform/paradox/Errors.h"
#include "platform/paradox/TableFile.h"

namespace platform::paradox {
namespace {

constexpr char kMagic[8] = {'P', 'X', 'W', 'A', 'L', '1', '\r', '\n'};
constexpr std::size_t kHeaderSize = 24;

std::array<std::uint32_t, 256> MakeTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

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

}  // namespace

std::uint32_t Crc32(std::uint32_t seed, const std::uint8_t* data, std::size_t size) {
    static const std::array<std::uint32_t, 256> table = MakeTable();
    std::uint32_t c = ~seed;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return ~c;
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
    file_ = std::move(file);
    size_ = kHeaderSize;
    stamp_ = stamp;
    recordSize_ = schema.recordSize;
    broken_ = 0;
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

void LogWriter::Close() {
    file_.Reset();
    size_ = 0;
    broken_ = 0;
}

int ReplayLog(const std::string& path, TableData* table, bool* live, std::uint64_t* entries) {
    *live = false;
    *entries = 0;
    int fd = Io().Open(path, FileIo::Mode::Read);
    if (fd < 0) return -fd == kTableNotFound ? kOk : -fd;
    FileHandle file(fd);
    std::int64_t fileSize = Io().Size(fd);
    if (fileSize < 0) return static_cast<int>(-fileSize);
    FileSource source(fd, static_cast<std::uint64_t>(fileSize));
    std::uint8_t header[kHeaderSize];
    std::uint8_t expected[kHeaderSize];
    // A log shorter than its header was cut off as it was made and holds
    // nothing; any other failure to read is an I/O error, which must fail
    // the open rather than pass for the end of the log.
    if (int e = source.Read(0, header, sizeof header)) return e == kTableCorrupt ? kOk : e;
    MakeHeader(expected, table->stamp, table->schema);
    if (std::memcmp(header, expected, sizeof header) != 0) return kOk;
    *live = true;

    const int recordSize = table->schema.recordSize;
    std::vector<std::uint8_t> buffer;
    std::uint64_t offset = kHeaderSize;
    const auto total = static_cast<std::uint64_t>(fileSize);
    constexpr std::size_t kChunk = 1 << 20;
    std::size_t at = 0;
    // Entries are read through a sliding buffer of about 1 MB.
    for (;;) {
        if (buffer.size() - at < EntrySize(LogOp::Update, recordSize) && offset < total) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
            at = 0;
            std::size_t more = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, total - offset));
            std::size_t old = buffer.size();
            buffer.resize(old + more);
            if (int e = source.Read(offset, buffer.data() + old, more)) {
                if (e != kTableCorrupt) return e;
                break;  // the file ended early: its end is the end of the log
            }
            offset += more;
        }
        if (at >= buffer.size()) break;
        auto op = static_cast<LogOp>(buffer[at]);
        if (op != LogOp::Append && op != LogOp::Update && op != LogOp::Delete) break;
        std::size_t size = EntrySize(op, recordSize);
        if (buffer.size() - at < size) break;
        const std::uint8_t* e = &buffer[at];
        if (Le32(e + size - 4) != Crc32(table->stamp, e, size - 4)) break;
        std::uint32_t position = Le32(e + 1);
        bool applied = false;
        switch (op) {
            case LogOp::Append: applied = table->ApplyAppend(e + 5, nullptr); break;
            case LogOp::Update: applied = table->ApplyUpdate(position, e + 5, nullptr); break;
            case LogOp::Delete: applied = table->ApplyDelete(position); break;
        }
        if (!applied) break;
        ++*entries;
        at += size;
    }
    return kOk;
}

}  // namespace platform::paradox
