// The printer: bytes through the machine's printer port, the printer status
// messages with Esc to cancel, and the page layout of a printed report
// (organisation name, title, 43 body lines, footer with date and page).
//
// Lines end in a single line feed; pages in a form feed. The control
// strings below go to the printer as they stand; the printer (or the
// virtual printer tool) gives them their meaning.
#pragma once

#include <cstdint>
#include <string>

#include "platform/TextFile.h"
#include "screen/Window.h"

constexpr int kPageBodyLines = 43;
constexpr int kPrintLineLimit = 148;  // bytes of a body line after tab expansion

// Before the organisation's name, before the title, and after each of them.
extern const char kPrinterLargeOn[];   // 0x60 0x40 0x44 0x5F 0x60
extern const char kPrinterMediumOn[];  // 0x60 0x40 0x44 0x3E 0x60
extern const char kPrinterNormal[];    // 0x60 0x40 0x41
extern const char kPrinterRule[];      // 0x60 0x3D 0x60, a line of its own

// One text file handed to the printer.
struct PrintJob {
    platform::TextFile file;  // open between PrintFileOpen and PrintFileClose
    char fileName[32];
    std::int16_t width;  // printer columns, used for centring

    PrintJob(const char* name, int width);
};

void PrinterPutChar(std::uint8_t byte);
void PrinterPutLine(PrintJob* job, const char* text);
void PrinterLineFeed(PrintJob* job);
void PrinterFormFeed(PrintJob* job);
// 0 when the printer can print; 1 when the user answered a printer message
// with Esc.
int PrinterReady();

// 0, or 1 after ShowError (142) (no such file, or it cannot be opened).
int PrintFileOpen(PrintJob* job);
// 0, or 1 after ShowError (143).
int PrintFileClose(PrintJob* job);
// The organisation's name from ORGANIZE (field 1 of its first record) into a
// buffer of 128 bytes; 1 when it cannot be read (an empty table silently).
int OrganizeName(char* buffer);
// Blanks centring text of `large` (organisation) or title size in the job's
// width, the size's control string, and the text.
std::string CentredLine(const PrintJob* job, const char* text, int large);
// The two footer lines of page pageIndex (from 0): date, preparer, page.
void PageFooter(PrintJob* job, int pageIndex);
// Prints pages 0 .. lastPage of the job's file; with plain the header and
// footer are replaced by four empty lines each. progressWindow is open.
// 0 when done, 1 when cancelled or the file cannot be opened.
int PrintReport(PrintJob* job, int lastPage, const char* title, Window* progressWindow, int plain);
