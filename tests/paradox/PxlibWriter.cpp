/*
 * Writes Paradox tables through pxlib, with values computed from the record number or taken from a
 * fixed list of rows, so the expected content is known without reading the file. Each writer
 * creates a document, describes its fields, puts zero-filled records field by field, then closes
 * and deletes the document. Two further steps work on finished files as raw bytes: one encodes the
 * data blocks and the .MB under a key, the other changes the header to an older layout. Results
 * are plain bools, and false can leave a partial file behind.
 */
#include "PxlibWriter.h"

#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace {

// Array and names come from the document's own allocator because pxlib keeps them with the
// document, so a table and its index each need their own call. count takes the first 1 to 5
// fields.
pxfield_t* Fields(pxdoc_t* doc, int count) {
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, static_cast<std::size_t>(count) * sizeof(pxfield_t), "fields"));
    const char* names[] = {"NAME", "QTY", "AMOUNT", "WHEN", "PRICE"};
    const char types[] = {pxfAlpha, pxfShort, pxfNumber, pxfDate, pxfCurrency};
    // These widths put the fields at offsets 0, 10, 12, 20 and 24 of a 32-byte record; the code
    // filling the records has those offsets written in and must change with them.
    const int widths[] = {10, 2, 8, 4, 8};
    for (int i = 0; i < count; ++i) {
        fields[i].px_fname = PX_strdup(doc, names[i]);
        fields[i].px_ftype = types[i];
        fields[i].px_flen = widths[i];
        fields[i].px_fdc = 0;
    }
    return fields;
}

bool Fill(pxdoc_t* doc, int count, bool keyed) {
    std::vector<char> record(32);
    for (int i = 0; i < count; ++i) {
        std::fill(record.begin(), record.end(), 0);
        char key[16];
        std::snprintf(key, sizeof key, "N%05d", i);
        // Padding keeps the keys ascending as text up to N99999: N00002 comes before N00010, while
        // N2 would sort after N10.
        std::string name = keyed ? key : "N" + std::to_string(i);
        PX_put_data_alpha(doc, record.data(), 10, name.data());
        // Odd records leave these bytes zero, which is Paradox's blank. Record 0 gets -50, and
        // record 50 gets a real 0, which is not a blank.
        if (i % 2 == 0) PX_put_data_short(doc, record.data() + 10, 2, static_cast<short>(i - 50));
        PX_put_data_double(doc, record.data() + 12, 8, i * 0.5);
        PX_put_data_long(doc, record.data() + 20, 4, 728051 + i);
        PX_put_data_double(doc, record.data() + 24, 8, -i * 1.25);
        if (PX_put_record(doc, record.data()) < 0) return false;
    }
    return true;
}

}  // namespace

// Writes count records keyed on the first field; with a null indexPath only the table is written.
bool PxlibWriteKeyed(const char* path, const char* indexPath, int count) {
    pxdoc_t* doc = PX_new();
    if (PX_create_file(doc, Fields(doc, 5), 5, path, pxfFileTypIndexDB) != 0) return false;
    // Set before any record is put; the one key field is NAME, the first.
    PX_set_value(doc, "numprimkeys", 1);
    bool ok = Fill(doc, count, true);
    if (ok && indexPath) {
        // The index is a second document holding just the key field. It is built from the table's
        // document, so the records must be in and that document still open.
        pxdoc_t* index = PX_new();
        ok = PX_create_file(index, Fields(index, 1), 1, indexPath, pxfFileTypPrimIndex) == 0 &&
             PX_write_primary_index(doc, index) == 0;
        PX_close(index);
        PX_delete(index);
    }
    PX_close(doc);
    PX_delete(doc);
    return ok;
}

// A table as pxlib writes it, with its own encoders.
bool PxlibWrite(const char* path, int count) {
    pxdoc_t* doc = PX_new();
    if (PX_create_file(doc, Fields(doc, 5), 5, path, pxfFileTypNonIndexDB) != 0) return false;
    std::vector<char> record(32);
    for (int i = 0; i < count; ++i) {
        std::fill(record.begin(), record.end(), 0);
        // No key here, so the names need not sort in record order and stay unpadded.
        std::string name = "N" + std::to_string(i);
        PX_put_data_alpha(doc, record.data(), 10, name.data());
        if (i % 2 == 0) PX_put_data_short(doc, record.data() + 10, 2, static_cast<short>(i - 50));
        PX_put_data_double(doc, record.data() + 12, 8, i * 0.5);
        PX_put_data_long(doc, record.data() + 20, 4, 728051 + i);
        PX_put_data_double(doc, record.data() + 24, 8, -i * 1.25);
        if (PX_put_record(doc, record.data()) < 0) return false;
    }
    PX_close(doc);
    PX_delete(doc);
    return true;
}


extern "C" void px_encrypt_mb_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                                    unsigned long blocksize);
extern "C" void px_encrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption,
                                    unsigned long blocksize, unsigned long blockno);

namespace {

// One column of the table that covers the field types; the order of the entries is the order of
// the fields in the record.
struct TypeField {
    const char* name;
    char type;
    int width;  // in the record
    int decimals;
    bool blob;  // in the 4.x set too
};

// A blob field's last 10 bytes refer to the .MB and the bytes before them hold data, so NOTE keeps
// up to 10 bytes in the record and DATA none. Records take 123 bytes with every field, 79 with the
// blob set.
const TypeField kEveryType[] = {
    {"NAME", pxfAlpha, 12, 0, true},     {"FLAG", pxfLogical, 1, 0, false},  {"COUNT", pxfLong, 4, 0, false},
    {"SERIAL", pxfAutoInc, 4, 0, false}, {"AT", pxfTime, 4, 0, false},       {"STAMP", pxfTimestamp, 8, 0, false},
    {"AMOUNT", pxfBCD, 17, 2, false},    {"RAW", pxfBytes, 6, 0, false},     {"NOTE", pxfMemoBLOb, 20, 0, true},
    {"STYLED", pxfFmtMemoBLOb, 15, 0, true}, {"DATA", pxfBLOb, 10, 0, true}, {"OBJECT", pxfOLE, 12, 0, true},
    {"PICTURE", pxfGraphic, 10, 0, true},
};

// Binary content that repeats only after 251 bytes and contains zeros, so a misplaced piece or a
// length taken from a terminator shows up. Pattern(40, 1) starts 1, 8, 15.
std::string Pattern(int size, int seed) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (int i = 0; i < size; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<char>((i * 7 + seed) % 251);
    return bytes;
}

// The last piece is cut wherever size falls: 60 bytes of a 9-byte piece are six whole ones and 6
// bytes more. piece must not be empty, or the loop never ends.
std::string Repeat(const std::string& piece, std::size_t size) {
    std::string text;
    while (text.size() < size) text += piece;
    text.resize(size);
    return text;
}

// A file that can't be opened gives the same empty result as an empty one; callers check the size.
std::vector<unsigned char> Slurp(const char* path) {
    std::vector<unsigned char> bytes;
    FILE* file = std::fopen(path, "rb");
    if (!file) return bytes;
    unsigned char piece[4096];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) bytes.insert(bytes.end(), piece, piece + got);
    std::fclose(file);
    return bytes;
}

bool Spill(const char* path, const std::vector<unsigned char>& bytes) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose() comes first so that it runs even after a short write, and because buffered bytes
    // may fail only there.
    return std::fclose(file) == 0 && ok;
}

// A 7.x table and its .MB made password-protected with this key, by
// pxlib's encoders. (pxlib's own writer, given a password, reads back what
// it has written of the .MB through its decoder, and loses its slots.)
bool Scramble(const char* path, const char* blobPath, std::uint32_t key) {
    std::vector<unsigned char> db = Slurp(path);
    std::vector<unsigned char> mb = Slurp(blobPath);
    if (db.size() < 0x78 || db[0x39] != 12 || mb.empty()) return false;
    const std::size_t headerSize = db[2] | (db[3] << 8);
    const std::size_t blockSize = db[5] * 1024u;
    // Blocks are encoded in place and numbered from 1, the number being an input of the encoder.
    // The header stays readable.
    for (std::size_t at = headerSize, number = 1; at + blockSize <= db.size(); at += blockSize, ++number) {
        px_encrypt_db_block(&db[at], &db[at], key, blockSize, number);
    }
    const unsigned char mark[4] = {0x00, 0xFF, 0x00, 0xFF};
    std::copy(mark, mark + 4, db.begin() + 0x25);
    // The key is stored low byte first: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) db[0x5C + static_cast<std::size_t>(i)] = static_cast<unsigned char>(key >> (8 * i));
    // Rounds up to whole 256-byte pieces, 5000 to 5120, before the .MB is encoded in one call.
    mb.resize((mb.size() + 255) / 256 * 256, 0);
    px_encrypt_mb_block(mb.data(), mb.data(), key, mb.size());
    return Spill(path, db) && Spill(blobPath, mb);
}

}  // namespace

std::vector<EveryTypeRow> EveryTypeRows() {
    // Memos: one in the record, one in a shared 4 KB block, one in a block
    // of its own; the text GB2312 (this file's literals).
    const std::string chinese = "大米一级";
    // Times are milliseconds since midnight: 3661250 is 1:01:01.250 and 86399999 the day's last.
    // -2147483647 is the lowest count used, as the next lower int, its sign bit flipped for
    // storage, would be all zeros, a blank. A flag of -1 marks R3 as blank, so its null pointers
    // are never passed on.
    return {
        {"R0", 0, -150000, 1, 61000, 62997100800000.0 + 49530000.0, "12345678901234567890.25", "\x01\x02\x03\x00\xFF\x7F",
         "short", "f", Pattern(40, 1), Pattern(3, 2), Pattern(30, 3)},
        {"R1", 1, 2147483647, 2, 3661250, 62997187200000.0 + 7, "-0.50", "\x10\x00\x00\x00\x00\x00",
         Repeat("line one, " + chinese + "\r\n", 100), Repeat("{\\rtf1 x}", 60), Pattern(5000, 4), Pattern(300, 5),
         Pattern(2100, 6)},
        {"R2", 1, -2147483647, 3, 86399999, 1000.0 * 86400.0 * 3652059.0, "0.00", "\x7F\x7F\x7F\x7F\x7F\x7F",
         Repeat(chinese + " memo ", 3000), "", "", "", ""},
        {"R3", -1, 0, 0, 0, 0, nullptr, nullptr, "", "", "", "", ""},
    };
}

// blobsOnly keeps just the fields marked for the 4.x set; a key of 0 leaves the files unencoded.
bool PxlibWriteEveryType(const char* path, const char* blobPath, bool blobsOnly, std::uint32_t key) {
    std::vector<const TypeField*> chosen;
    for (const TypeField& f : kEveryType) {
        if (!blobsOnly || f.blob) chosen.push_back(&f);
    }
    pxdoc_t* doc = PX_new();
    const int n = static_cast<int>(chosen.size());
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, static_cast<std::size_t>(n) * sizeof(pxfield_t), "fields"));
    int recordSize = 0;
    for (int i = 0; i < n; ++i) {
        fields[i] = {PX_strdup(doc, chosen[static_cast<std::size_t>(i)]->name), chosen[static_cast<std::size_t>(i)]->type,
                     chosen[static_cast<std::size_t>(i)]->width, chosen[static_cast<std::size_t>(i)]->decimals};
        recordSize += chosen[static_cast<std::size_t>(i)]->width;
    }
    if (PX_create_file(doc, fields, n, path, pxfFileTypNonIndexDB) != 0) return false;
    // The blob file has to be attached before the first record, whose blobs go into it.
    if (PX_set_blob_file(doc, blobPath) != 0) return false;
    bool ok = true;
    std::vector<char> record(static_cast<std::size_t>(recordSize));
    for (const EveryTypeRow& row : EveryTypeRows()) {
        std::fill(record.begin(), record.end(), 0);
        char* at = record.data();
        for (const TypeField* f : chosen) {
            const bool blank = row.flag < 0;
            std::string text;
            switch (f->type) {
                case pxfAlpha: PX_put_data_alpha(doc, at, f->width, const_cast<char*>(row.name)); break;
                case pxfLogical: if (!blank) PX_put_data_byte(doc, at, 1, static_cast<char>(row.flag)); break;
                case pxfLong: if (!blank) PX_put_data_long(doc, at, 4, row.count); break;
                case pxfAutoInc: if (!blank) PX_put_data_long(doc, at, 4, row.serial); break;
                case pxfTime: if (!blank) PX_put_data_long(doc, at, 4, row.at); break;
                case pxfTimestamp: if (!blank) PX_put_data_double(doc, at, 8, row.stamp); break;
                // Unlike its neighbours, this call takes the number of decimals, not the width of
                // 17.
                case pxfBCD: if (!blank) PX_put_data_bcd(doc, at, f->decimals, const_cast<char*>(row.amount)); break;
                case pxfBytes: if (!blank) PX_put_data_bytes(doc, at, f->width, const_cast<char*>(row.raw)); break;
                default: {
                    const std::string& value = f->type == pxfMemoBLOb      ? row.note
                                               : f->type == pxfFmtMemoBLOb ? row.styled
                                               : f->type == pxfBLOb        ? row.data
                                               : f->type == pxfOLE         ? row.object
                                                                           : row.picture;
                    // An empty blob is not written at all; its field stays zero, a blank.
                    if (!value.empty()) {
                        ok = ok && PX_put_data_blob(doc, at, f->width, const_cast<char*>(value.data()),
                                                    static_cast<int>(value.size())) == 0;
                    }
                }
            }
            // Advances for skipped fields too, so a blank keeps its place in the record.
            at += f->width;
        }
        ok = ok && PX_put_record(doc, record.data()) >= 0;
    }
    // Closing comes before the encoding, which reads both files back from disk.
    PX_close(doc);
    PX_delete(doc);
    return ok && (!key || Scramble(path, blobPath, key));
}

// Accepts only a table with version byte 12. The data blocks are not converted, so the fields must
// be ones the target version knows.
bool RewriteVersion(const char* path, int versionCode) {
    std::vector<unsigned char> bytes = Slurp(path);
    if (bytes.size() < 0x78 || bytes[0x39] != 12) return false;
    const std::size_t headerSize = bytes[2] | (bytes[3] << 8);
    const std::size_t fields = bytes[0x21] | (bytes[0x22] << 8);
    // The name follows a type and size pair per field, 4 bytes, and 4 bytes per field: with 6
    // fields, 120 + 12 + 4 + 24 = 160.
    const std::size_t tableName = 0x78 + 2 * fields + 4 + 4 * fields;
    const std::size_t cut = 261 - 79;
    bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(tableName + 79),
                bytes.begin() + static_cast<std::ptrdiff_t>(tableName + 261));
    // The name shrinks from 261 bytes to 79; the 182 removed return as zeros at the header's end.
    // With a 2048-byte header they fill 1866 to 2047, and the blocks still start at 2048.
    bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(headerSize - cut), cut, 0);
    bytes[0x39] = static_cast<unsigned char>(versionCode);
    return Spill(path, bytes);
}
