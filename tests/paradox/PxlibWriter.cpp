/*
 * Builds Paradox tables through pxlib alone, so that tests have files the engine had no hand in.
 * Both writers create the file from the field list of Fields, then encode one record after another
 * into a single 32-byte buffer and append it; the keyed writer does this through Fill and can then
 * derive a primary index from the records. The widths in Fields and the offsets 0, 10, 12, 20 and
 * 24 describe the same layout, so they must change together.
 */
#include "PxlibWriter.h"

#include <cstdio>
#include <string>
#include <vector>

extern "C" {
#include <paradox.h>
}

namespace {

pxfield_t* Fields(pxdoc_t* doc, int count) {
    // count may be at most 5, the length of the lists below; the index asks for 1 and so gets just
    // the key field.
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, static_cast<std::size_t>(count) * sizeof(pxfield_t), "fields"));
    const char* names[] = {"NAME", "QTY", "AMOUNT", "WHEN", "PRICE"};
    const char types[] = {pxfAlpha, pxfShort, pxfNumber, pxfDate, pxfCurrency};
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
        // Five digits make byte order equal number order: "N00002" sorts before "N00010", while
        // "N10" would sort before "N2".
        std::string name = keyed ? key : "N" + std::to_string(i);
        PX_put_data_alpha(doc, record.data(), 10, name.data());
        // Odd records leave these two bytes zero, which Paradox reads as blank.
        if (i % 2 == 0) PX_put_data_short(doc, record.data() + 10, 2, static_cast<short>(i - 50));
        PX_put_data_double(doc, record.data() + 12, 8, i * 0.5);
        PX_put_data_long(doc, record.data() + 20, 4, 728051 + i);
        PX_put_data_double(doc, record.data() + 24, 8, -i * 1.25);
        if (PX_put_record(doc, record.data()) < 0) return false;
    }
    return true;
}

}  // namespace

bool PxlibWriteKeyed(const char* path, const char* indexPath, int count) {
    pxdoc_t* doc = PX_new();
    if (PX_create_file(doc, Fields(doc, 5), 5, path, pxfFileTypIndexDB) != 0) return false;
    PX_set_value(doc, "numprimkeys", 1);
    bool ok = Fill(doc, count, true);
    // The index is made from doc's records, so it must come after Fill and before doc is closed.
    if (ok && indexPath) {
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

