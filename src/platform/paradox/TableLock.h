// The lock that keeps two processes from changing one table at once.
//
// A process that opens a table holds an exclusive advisory lock on the
// table's lock file NAME.LCK beside it for as long as the table is open; a
// process that only reads a closed table (a copy, a dump) holds a shared
// one while it reads. The kernel drops the lock when the process dies, so a
// killed run never leaves a table locked; the file it leaves behind is
// simply locked again by the next open. A table in a directory where the
// lock file can be neither made nor opened (a write-protected disk) is not
// locked: no process can change it there either.
#pragma once

#include <string>

#include "platform/paradox/FileIo.h"
#include "platform/paradox/TableName.h"

namespace platform::paradox {

class TableLock {
  public:
    TableLock() = default;
    ~TableLock() { Release(); }
    TableLock(TableLock&& other) noexcept;
    TableLock& operator=(TableLock&& other) noexcept;
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // 0, or kTableBusy (118) when another process holds the table in a way
    // that excludes this one.
    int Acquire(const TableLocation& location, bool exclusive);
    // Drops the lock; the last holder removes the lock file.
    void Release();
    bool held() const { return file_.valid(); }

  private:
    FileHandle file_;
    std::string path_;
    bool exclusive_ = false;
};

}  // namespace platform::paradox
