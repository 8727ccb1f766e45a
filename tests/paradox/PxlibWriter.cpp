#include "PxlibWriter.h"

#include <string>
#include <vector>

extern "C" {
#include <paradox.h>
}

// A table as pxlib writes it, with its own encoders.
bool PxlibWrite(const char* path, int count) {
    pxdoc_t* doc = PX_new();
    auto* fields = static_cast<pxfield_t*>(doc->malloc(doc, 5 * sizeof(pxfield_t), "fields"));
    const char* names[] = {"NAME", "QTY", "AMOUNT", "WHEN", "PRICE"};
    const char types[] = {pxfAlpha, pxfShort, pxfNumber, pxfDate, pxfCurrency};
    const int widths[] = {10, 2, 8, 4, 8};
    for (int i = 0; i < 5; ++i) {
        fields[i].px_fname = PX_strdup(doc, names[i]);
        fields[i].px_ftype = types[i];
        fields[i].px_flen = widths[i];
        fields[i].px_fdc = 0;
    }
    if (PX_create_file(doc, fields, 5, path, pxfFileTypNonIndexDB) != 0) return false;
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

