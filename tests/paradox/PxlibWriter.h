// A table written by pxlib with its own encoders: fields NAME A10, QTY S
// (blank in odd records), AMOUNT N, WHEN D, PRICE $; record i holds
// "N<i>", i - 50, i * 0.5, 728051 + i, -i * 1.25.
#pragma once

bool PxlibWrite(const char* path, int count);
