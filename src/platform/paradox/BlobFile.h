// The .MB file beside a table with blob fields (Memo, Formatted memo,
// Binary, OLE, Graphic), and the values of those fields.
//
// A blob field in the record is a leader (the value's first bytes) and 10
// little-endian bytes: where the value is in the .MB (offset and slot),
// its length, and a modification number. A value no longer than the leader
// is held in the record alone. In the .MB, a value lies in a block of its
// own (type 2: 9 bytes of header, a graphic 17) or in a slot of a 4 KB
// block shared by small values (type 3: a table of 64 five-byte slots).
// Values come out as pxlib gives them; nothing in the file is trusted: every
// offset, slot and length is checked against the file, and what does not fit
// gives kTableCorrupt with a description.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/paradox/FileIo.h"
#include "platform/paradox/Schema.h"

namespace platform::paradox {

// One blob value: its bytes stay where they are (the record or the .MB).
struct BlobValue {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    bool blank = true;
};

class BlobFile {
public:
    // Maps the file at path; encryption is the table's key (0: not
    // protected). 0, kTableNotFound, kTableCorrupt (with *problem) or an
    // I/O error.
    int Open(const std::string& path, std::uint32_t encryption, std::string* problem);
    // The same over bytes in memory, which must outlive this object unless
    // the table is protected (then they are copied).
    int Attach(const std::uint8_t* data, std::size_t size, std::uint32_t encryption, std::string* problem);
    bool attached() const { return data_ != nullptr; }

    // The value of the blob field at field (width bytes of a record) of
    // this type. Without a file, a value that is not held in its record
    // gives kTableNotFound.
    int Value(FieldType type, const std::uint8_t* field, int width, BlobValue* out, std::string* problem) const;

private:
    Mapping mapping_;
    std::vector<std::uint8_t> plain_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace platform::paradox
