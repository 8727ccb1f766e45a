// A table written by pxlib with its own encoders: fields NAME A10, QTY S
// (blank in odd records), AMOUNT N, WHEN D, PRICE $; record i holds
// "N<i>", i - 50, i * 0.5, 728051 + i, -i * 1.25.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

bool PxlibWrite(const char* path, int count);

// The same fields as a keyed table (key NAME, the names "N00000".. in key
// order), with pxlib's own .PX beside it when indexPath is given.
bool PxlibWriteKeyed(const char* path, const char* indexPath, int count);

// A table of every field type other programs leave, written by pxlib with
// its own encoders (Paradox 7.x), its blobs in blobPath:
//   NAME A12, FLAG L, COUNT I, SERIAL +, AT T, STAMP @, AMOUNT #2, RAW Y6,
//   NOTE M10, STYLED F5, DATA B0, OBJECT O2, PICTURE G0
// (blob fields by their leader). Record i < count of kEveryTypeValues; the
// last record is blank but for its NAME. With blobsOnly the fields are
// NAME, NOTE, STYLED, DATA, OBJECT, PICTURE, which 4.x tables have too.
// With a key, the table and its .MB are then scrambled with it as a
// password-protected table is, by pxlib's encoders.
struct EveryTypeRow {
    const char* name;
    int flag;  // -1 blank
    int count;
    int serial;
    int at;         // milliseconds of the day
    double stamp;   // milliseconds, as pxlib makes them
    const char* amount;
    const char* raw;  // 6 bytes
    std::string note, styled, data, object, picture;
};
std::vector<EveryTypeRow> EveryTypeRows();
bool PxlibWriteEveryType(const char* path, const char* blobPath, bool blobsOnly = false, std::uint32_t key = 0);
// Rewrites the header of a 7.x table pxlib wrote as the header of version
// code 9 (4.x), 10 or 11 (5.x): the shorter table name of those versions.
bool RewriteVersion(const char* path, int versionCode);
