// Tables of every field type other programs leave, in every version that
// has the type, written by pxlib: the reader gives each value as pxlib
// reads it from the same files, memos and binary values from the .MB
// included, password-protected tables unscrambled with their own key.
#include <gtest/gtest.h>

extern "C" {
#include <paradox.h>
}

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "PxlibWriter.h"
#include "TestMachine.h"
#include "platform/paradox/BlobFile.h"
#include "platform/paradox/Errors.h"
#include "platform/paradox/FieldValues.h"
#include "platform/paradox/TableFile.h"

namespace {

using namespace platform::paradox;

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One value as text, alike from both readers: "" blank, numbers in
// decimal, texts and blobs as their bytes.
std::string DoubleText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

std::uint32_t Be32(const std::uint8_t* b) {
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// pxlib's values of every record, field by field. Long, Autoincrement and
// Time are decoded here: pxlib's long reader is not trustworthy on 64-bit.
bool PxlibValues(const std::string& path, const std::string& blobPath, std::vector<std::vector<std::string>>* out) {
    pxdoc_t* doc = PX_new();
    if (PX_open_file(doc, path.c_str()) < 0) {
        PX_delete(doc);
        return false;
    }
    bool ok = PX_set_blob_file(doc, blobPath.c_str()) == 0;
    const int fields = PX_get_num_fields(doc);
    std::vector<char> record(static_cast<std::size_t>(PX_get_recordsize(doc)));
    for (int r = 0; ok && r < PX_get_num_records(doc); ++r) {
        ok = PX_get_record(doc, r, record.data()) != nullptr;
        std::vector<std::string> values;
        char* at = record.data();
        for (int i = 0; ok && i < fields; ++i) {
            pxfield_t* f = PX_get_field(doc, i);
            auto* bytes = reinterpret_cast<std::uint8_t*>(at);
            std::string value;
            char* text = nullptr;
            switch (f->px_ftype) {
                case pxfAlpha:
                    if (PX_get_data_alpha(doc, at, f->px_flen, &text) > 0) value = text;
                    break;
                case pxfLogical: {
                    char flag = 0;
                    if (PX_get_data_byte(doc, at, 1, &flag) > 0) value = flag ? "true" : "false";
                    break;
                }
                case pxfLong:
                case pxfAutoInc:
                case pxfTime:
                    if (Be32(bytes) != 0) value = std::to_string(static_cast<std::int32_t>(Be32(bytes) ^ 0x80000000u));
                    break;
                case pxfTimestamp: {
                    double stamp = 0;
                    if (PX_get_data_double(doc, at, 8, &stamp) > 0) value = DoubleText(stamp);
                    break;
                }
                case pxfBCD:
                    if (PX_get_data_bcd(doc, bytes, f->px_fdc, &text) > 0) value = text;
                    break;
                case pxfBytes:
                    if (PX_get_data_bytes(doc, at, f->px_flen, &text) > 0) value.assign(text, static_cast<std::size_t>(f->px_flen));
                    break;
                default: {
                    int mod = 0, size = 0;
                    const int got = f->px_ftype == pxfGraphic
                                        ? PX_get_data_graphic(doc, at, f->px_flen, &mod, &size, &text)
                                        : PX_get_data_blob(doc, at, f->px_flen, &mod, &size, &text);
                    if (got > 0 && text) value.assign(text, static_cast<std::size_t>(size));
                    if (got < 0) ok = false;
                }
            }
            if (text) doc->free(doc, text);
            values.push_back(value);
            at += f->px_flen;
        }
        out->push_back(values);
    }
    PX_close(doc);
    PX_delete(doc);
    return ok;
}

// A value short enough to print: its size and its first bytes.
std::string Shown(const std::string& value) {
    return std::to_string(value.size()) + " bytes \"" + value.substr(0, 24) + (value.size() > 24 ? "...\"" : "\"");
}

// Our reader's values in the same form.
int OurValues(const std::string& path, const std::string& blobPath, std::vector<std::vector<std::string>>* out,
              std::string* problem) {
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    MemorySource source(bytes.data(), bytes.size());
    TableData data;
    DataLayout layout;
    ReadOptions options;
    options.everyType = true;
    options.decrypt = true;
    if (int e = ReadDataFile(source, &data, &layout, problem, options)) return e;
    BlobFile blobs;
    const std::vector<std::uint8_t> blobBytes = ReadBytes(blobPath);
    if (int e = blobs.Attach(blobBytes.data(), blobBytes.size(), TableEncryption(bytes.data(), bytes.size()), problem)) {
        return e;
    }
    for (std::size_t r = 0; r < data.records.size(); ++r) {
        const std::uint8_t* record = data.records.At(r);
        std::vector<std::string> values;
        for (const Field& field : data.schema.fields) {
            const std::uint8_t* at = record + field.offset;
            std::string value;
            if (BlobType(field.type)) {
                BlobValue blob;
                if (int e = blobs.Value(field.type, at, field.width, &blob, problem)) return e;
                if (!blob.blank) value.assign(reinterpret_cast<const char*>(blob.data), blob.size);
            } else if (IsBlank(at, field.width)) {
                // blank: ""
            } else if (field.type == FieldType::Alpha) {
                value.assign(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), field.width));
            } else if (field.type == FieldType::Logical) {
                value = (at[0] & 0x7F) ? "true" : "false";
            } else if (field.type == FieldType::Timestamp) {
                value = DoubleText(GetDoubleBytes(at));
            } else if (field.type == FieldType::Bcd) {
                EXPECT_TRUE(BcdDecimal(at, &value)) << field.name;
            } else if (field.type == FieldType::Bytes) {
                value.assign(reinterpret_cast<const char*>(at), static_cast<std::size_t>(field.width));
            } else {
                value = std::to_string(GetLongBytes(at));
            }
            values.push_back(value);
        }
        out->push_back(values);
    }
    return kOk;
}

struct Variant {
    const char* name;
    bool blobsOnly;
    int version;  // 0: as pxlib writes (7.x)
    std::uint32_t key;  // 0: not password-protected
};

void PrintTo(const Variant& variant, std::ostream* out) { *out << variant.name; }

class FieldTypesTest : public ::testing::TestWithParam<Variant> {
protected:
    testing_support::TestMachine machine_;
};

TEST_P(FieldTypesTest, EveryValueIsWhatPxlibReads) {
    const Variant v = GetParam();
    std::vector<std::vector<std::string>> theirs, ours;
    ASSERT_TRUE(PxlibWriteEveryType("every.db", "every.mb", v.blobsOnly, v.key));
    ASSERT_TRUE(PxlibValues("every.db", "every.mb", &theirs));
    if (v.version) {
        ASSERT_TRUE(RewriteVersion("every.db", v.version));
    }
    std::string problem;
    ASSERT_EQ(OurValues("every.db", "every.mb", &ours, &problem), kOk) << problem;
    ASSERT_EQ(ours.size(), EveryTypeRows().size());
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t r = 0; r < ours.size(); ++r) {
        ASSERT_EQ(ours[r].size(), theirs[r].size());
        for (std::size_t i = 0; i < ours[r].size(); ++i) {
            EXPECT_TRUE(ours[r][i] == theirs[r][i])
                << v.name << ": record " << r << ", field " << i + 1 << ": " << Shown(ours[r][i]) << ", pxlib "
                << Shown(theirs[r][i]);
        }
    }
    // And what was written, in the fields of the full set.
    if (v.blobsOnly) return;
    const auto rows = EveryTypeRows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const EveryTypeRow& row = rows[r];
        const std::vector<std::string>& got = ours[r];
        EXPECT_EQ(got[0], row.name);
        if (row.flag < 0) {
            for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], "") << "record " << r << " field " << i + 1;
            continue;
        }
        EXPECT_EQ(got[1], row.flag ? "true" : "false");
        EXPECT_EQ(got[2], std::to_string(row.count));
        EXPECT_EQ(got[3], std::to_string(row.serial));
        EXPECT_EQ(got[4], std::to_string(row.at));
        EXPECT_EQ(got[5], DoubleText(row.stamp));
        EXPECT_EQ(got[6], row.amount) << "BCD digits exact";
        EXPECT_EQ(got[7], std::string(row.raw, 6));
        EXPECT_TRUE(got[8] == row.note) << Shown(got[8]);
        EXPECT_TRUE(got[9] == row.styled) << Shown(got[9]);
        EXPECT_TRUE(got[10] == row.data) << Shown(got[10]);
        EXPECT_TRUE(got[11] == row.object) << Shown(got[11]);
        // A graphic's length counts 8 bytes before its picture, which
        // pxlib's writer does not put there: 8 bytes fewer come back.
        if (!row.picture.empty()) {
            EXPECT_EQ(got[12].size(), row.picture.size() - 8);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Versions, FieldTypesTest,
                         ::testing::Values(Variant{"7.x", false, 0, 0}, Variant{"5.x", false, 11, 0},
                                           Variant{"4.x blobs", true, 9, 0},
                                           Variant{"7.x protected", false, 0, 0x5A17C3E9u}),
                         [](const auto& info) {
                             return std::string(info.param.version == 0 ? "V7" : info.param.version == 11 ? "V5" : "V4") +
                                    (info.param.key ? "Protected" : "");
                         });

TEST(FieldValuesTest, BcdIsItsExactDecimal) {
    struct Case {
        const char* digits;  // 32 nibbles
        int decimals;
        bool negative;
        const char* text;
    };
    const Case cases[] = {
        {"00000000000000000000000000001250", 2, false, "12.50"},
        {"00000000000000000000000000001250", 2, true, "-12.50"},
        {"00000000000000000000000000000000", 3, false, "0.000"},
        {"00000000000000000000000000000042", 0, false, "42"},
        {"12345678901234567890123456789012", 0, false, "12345678901234567890123456789012"},
        {"12345678901234567890123456789012", 32, false, "0.12345678901234567890123456789012"},
        {"00000000000000000000000000000001", 32, true, "-0.00000000000000000000000000000001"},
    };
    for (const Case& c : cases) {
        std::uint8_t bytes[17] = {};
        bytes[0] = static_cast<std::uint8_t>((c.negative ? 0x40 : 0xC0) | c.decimals);
        if (c.decimals == 32) bytes[0] = static_cast<std::uint8_t>((c.negative ? 0x00 : 0x80) | 32);
        for (int i = 0; i < 32; ++i) {
            unsigned nibble = static_cast<unsigned>(c.digits[i] - '0');
            if (c.negative) nibble ^= 0x0F;
            bytes[1 + i / 2] |= static_cast<std::uint8_t>(i % 2 ? nibble : nibble << 4);
        }
        std::string text;
        ASSERT_TRUE(BcdDecimal(bytes, &text)) << c.text;
        EXPECT_EQ(text, c.text);
    }
    std::uint8_t bad[17] = {0xC2, 0xA0};
    std::string text;
    EXPECT_FALSE(BcdDecimal(bad, &text)) << "a nibble above 9 is no digit";
    bad[0] = 0xC0 | 33;
    bad[1] = 0;
    EXPECT_FALSE(BcdDecimal(bad, &text)) << "more than 32 decimals";
}

// A table with blob fields and a .MB written by pxlib, then damaged: each
// fault gives kTableCorrupt (or kTableNotFound without the file) with a
// description, never a crash or a value from outside the file.
TEST(BlobFileTest, DamagedPointersAndFilesAreRefusedWithADescription) {
    testing_support::TestMachine machine;
    ASSERT_TRUE(PxlibWriteEveryType("b.db", "b.mb", true));
    const std::vector<std::uint8_t> db = ReadBytes("b.db");
    const std::vector<std::uint8_t> mb = ReadBytes("b.mb");
    MemorySource source(db.data(), db.size());
    TableData data;
    DataLayout layout;
    ReadOptions options;
    options.everyType = true;
    ASSERT_EQ(ReadDataFile(source, &data, &layout, nullptr, options), kOk);
    const Field& note = data.schema.fields[1];   // NOTE M10: record 0 holds "short" in the record
    const Field& binary = data.schema.fields[3];  // DATA B0: 40 bytes in a shared block, then 5000 in one of their own
    ASSERT_EQ(note.type, FieldType::Memo);
    ASSERT_EQ(binary.type, FieldType::Binary);
    std::vector<std::uint8_t> record0(data.records.At(0), data.records.At(0) + data.schema.recordSize);
    std::vector<std::uint8_t> record1(data.records.At(1), data.records.At(1) + data.schema.recordSize);
    const std::size_t pointer = static_cast<std::size_t>(binary.offset + binary.width - 10);
    const std::uint32_t singleAt = Le32(record1.data() + pointer);
    const std::uint32_t sharedAt = Le32(record0.data() + pointer);
    ASSERT_EQ(singleAt & 0xFF, 0xFFu) << "a block of its own";
    ASSERT_LT(sharedAt & 0xFF, 64u) << "a slot of a shared block";

    struct Case {
        const char* what;
        std::vector<std::uint8_t> file;
        std::vector<std::uint8_t> record;
        int error;
        const char* message;
    };
    std::vector<Case> cases;
    {
        auto r = record1;
        PutLe32(r.data() + pointer, 0x7FFFFF00u);
        cases.push_back({"past the end", mb, r, kTableCorrupt, "past the end of the blob file"});
    }
    {
        auto r = record1;
        PutLe32(r.data() + pointer, 0x000000FFu);
        cases.push_back({"no place", mb, r, kTableCorrupt, "has no place in the blob file"});
    }
    {
        auto r = record1;
        PutLe32(r.data() + pointer + 4, 0x0FFFFFFFu);
        cases.push_back({"length", mb, r, kTableCorrupt, "the record says"});
    }
    {
        auto r = record1;
        r[pointer] = 3;
        cases.push_back({"slot of a single block", mb, r, kTableCorrupt, "slot 3 of the single-value block"});
    }
    {
        auto r = record0;
        r[pointer] = 64;
        cases.push_back({"slot", mb, r, kTableCorrupt, "slot 64 of 64"});
    }
    {
        auto cut = mb;
        cut.resize((singleAt & 0xFFFFFF00u) + 100);
        cases.push_back({"cut off", cut, record1, kTableCorrupt, "goes past the end of the blob file"});
    }
    {
        auto file = mb;
        file[sharedAt & 0xFFFFFF00u] = 7;
        cases.push_back({"block type", file, record0, kTableCorrupt, "unknown type 7"});
    }
    {
        auto file = mb;
        file[sharedAt & 0xFFFFFF00u] = 4;
        cases.push_back({"free block", file, record0, kTableCorrupt, "a free block"});
    }
    {
        auto r = record1;
        PutLe32(r.data() + pointer, 0);
        r[pointer + 1] = 0x01;  // offset 256: inside the header block
        cases.push_back({"inside the header", mb, r, kTableCorrupt, "names the header of the blob file"});
    }
    cases.push_back({"missing", {}, record1, kTableNotFound, "the blob file, which is missing"});
    for (const Case& c : cases) {
        BlobFile blobs;
        std::string problem;
        if (!c.file.empty()) {
            ASSERT_EQ(blobs.Attach(c.file.data(), c.file.size(), 0, &problem), kOk) << c.what;
        }
        BlobValue value;
        EXPECT_EQ(blobs.Value(binary.type, c.record.data() + binary.offset, binary.width, &value, &problem), c.error)
            << c.what;
        EXPECT_NE(problem.find(c.message), std::string::npos) << c.what << ": " << problem;
        EXPECT_TRUE(value.blank) << c.what;
    }
    // A memo held in its record needs no file.
    BlobFile none;
    BlobValue value;
    std::string problem;
    ASSERT_EQ(none.Value(note.type, record0.data() + note.offset, note.width, &value, &problem), kOk) << problem;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(value.data), value.size), "short");
    std::vector<std::uint8_t> tooShort(100, 0);
    EXPECT_EQ(none.Attach(tooShort.data(), tooShort.size(), 0, &problem), kTableCorrupt);
    EXPECT_NE(problem.find("too short for its 4096-byte header"), std::string::npos) << problem;
}

// The engine itself opens only tables of its own types, whatever the
// reader could read.
TEST(FieldTypesEngineTest, OtherTypesAreRefusedWithoutTheToolsOption) {
    testing_support::TestMachine machine;
    ASSERT_TRUE(PxlibWriteEveryType("e.db", "e.mb"));
    const std::vector<std::uint8_t> bytes = ReadBytes("e.db");
    MemorySource source(bytes.data(), bytes.size());
    TableData data;
    DataLayout layout;
    std::string problem;
    EXPECT_EQ(ReadDataFile(source, &data, &layout, &problem), kTableCorrupt);
    EXPECT_EQ(problem, "field 2 is of type Logical, which this engine does not read");
}

}  // namespace
