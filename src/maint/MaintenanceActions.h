// The functions behind "1.市场信息备份", "2.市场信息读入" and "3.市场信息清理",
// for the market action pattern (market/MarketModule.h): each runs its job
// for the module's table once through RunWorkingObject.
//
// Inline, so that they are built with the menu tree that uses them and the
// maintenance library needs nothing of the market module's code.
#pragma once

#include "maint/BackupJob.h"
#include "maint/CleanJob.h"
#include "maint/RestoreJob.h"
#include "market/MarketModule.h"

// The date field the backup selects its records by.
constexpr int kBackupDateField = 2;

inline void RunBackup(MarketModule& module) {
    RunWorkingObject<BackupJob>(int{module.tableIndex}, kBackupDateField);
}
inline void RunRestore(MarketModule& module) {
    RunWorkingObject<RestoreJob>(int{module.tableIndex});
}
inline void RunClean(MarketModule& module) { RunWorkingObject<CleanJob>(int{module.tableIndex}); }
