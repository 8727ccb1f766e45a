// The printer port of a run: every byte printed is appended to a file.
#pragma once

#include <string>

#include "platform/Machine.h"

namespace platform {

// Status 0x90 (not busy, selected) while the file takes the bytes; when the
// file cannot be written the status reads 0x08 (busy, I/O error, not
// selected): a printer that is off line, so the printing code shows its
// message and waits for a key or Esc instead of losing output silently.
// Status looks at the file afresh every time (it can be read before the
// first byte and reads ready again once the file can be written); a byte
// that cannot be written makes PrintChar report off line at once. The file
// is opened on the first byte, so a run that prints nothing leaves no file
// behind.
class FilePrinter final : public PrinterPort {
  public:
    explicit FilePrinter(std::string path);
    ~FilePrinter() override;
    FilePrinter(const FilePrinter&) = delete;
    FilePrinter& operator=(const FilePrinter&) = delete;

    std::uint8_t PrintChar(std::uint8_t byte) override;
    std::uint8_t Status() override;

  private:
    std::string path_;
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace platform
