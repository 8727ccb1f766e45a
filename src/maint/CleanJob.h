// "3.市场信息清理": removes every record of the market table after a
// confirmation, keeping its structure.
#pragma once

#include <cstdint>

class CleanJob {
  public:
    explicit CleanJob(int tableIndex);
    CleanJob(const CleanJob&) = delete;
    CleanJob& operator=(const CleanJob&) = delete;

    // 0 when the table was emptied; 1 when declined or failed (shown).
    int Run();

  private:
    std::int16_t tableIndex;
};
