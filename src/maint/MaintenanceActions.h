// The functions behind "1.市场信息备份", "2.市场信息读入" and "3.市场信息清理",
// for the market action pattern (market/MarketModule.h): each makes its job
// for the module's table in memory from MarketAllocate (error 140 when there
// is none), runs it once and destroys it.
//
// Inline, so that they are built with the menu tree that uses them and the
// maintenance library needs nothing of the market module's code.
#pragma once

#include <new>

#include "maint/BackupJob.h"
#include "maint/CleanJob.h"
#include "maint/RestoreJob.h"
#include "market/MarketModule.h"
#include "ui/Message.h"

// The date field the backup selects its records by.
constexpr int kBackupDateField = 2;

template <class Job, class... Arguments>
void RunMaintenanceJob(Arguments... arguments) {
    void* memory = MarketAllocate(sizeof(Job));
    if (memory == nullptr) {
        ShowError(140);
        return;
    }
    Job* job = new (memory) Job(arguments...);
    job->Run();
    job->~Job();
    ::operator delete(memory);
}

inline void RunBackup(MarketModule& module) {
    RunMaintenanceJob<BackupJob>(int{module.tableIndex}, kBackupDateField);
}
inline void RunRestore(MarketModule& module) {
    RunMaintenanceJob<RestoreJob>(int{module.tableIndex});
}
inline void RunClean(MarketModule& module) { RunMaintenanceJob<CleanJob>(int{module.tableIndex}); }
