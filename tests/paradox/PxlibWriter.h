// A table written by pxlib with its own encoders: fields NAME A10, QTY S
// (blank in odd records), AMOUNT N, WHEN D, PRICE $; record i holds
// "N<i>", i - 50, i * 0.5, 728051 + i, -i * 1.25.
#pragma once

bool PxlibWrite(const char* path, int count);

// The same fields as a keyed table (key NAME, the names "N00000".. in key
// order), with pxlib's own .PX beside it when indexPath is given.
bool PxlibWriteKeyed(const char* path, const char* indexPath, int count);
