/*
 * Appends the records of a table the user names to the table behind tableIndex. Run takes the name
 * from Dialog; Copy then checks it, opens both tables, asks HoldsFirstRecord whether the data
 * seems to be there already, and appends record by record. Failures in Copy go through Fail, whose
 * failed flag ends the loop and decides the final message. The four handles are shared by the
 * methods and are zero while not open, so CloseBoth can run at any stage.
 */
#include "maint/RestoreJob.h"

#include <cstdio>

#include "maint/JobSupport.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "store/Registry.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"
#include "ui/TextField.h"

namespace {

constexpr ErrorCode kStructuresDiffer = 81;
constexpr ErrorCode kBadTableName = 99;
constexpr ErrorCode kRecordNotFound = 89;
constexpr ErrorCode kEndOfTable = 101;
constexpr ErrorCode kTableEmpty = 105;
constexpr ErrorCode kTableNotFound = 120;

}  // namespace

RestoreJob::RestoreJob(int tableIndex) : tableIndex(static_cast<std::int16_t>(tableIndex)) {}

RestoreJob::~RestoreJob() { CloseBoth(); }

// Hands the code back so that calls can be chained with && and stop at the first failure; once
// set, failed stays set for the life of the job.
int RestoreJob::Fail(ErrorCode code) {
    if (ShowError(code) != 0) failed = 1;
    return code;
}

// Runs again from the destructor after Copy has closed; CloseTable clears the handles, so the
// second pass finds nothing open.
void RestoreJob::CloseBoth() {
    CloseTable(&source, &sourceRecord);
    CloseTable(&target, &targetRecord);
}

int RestoreJob::Run() {
    if (Dialog() == 0) return 1;
    return Copy();
}

int RestoreJob::Dialog() {
    Window* window = WindowCreate(150, 196, 300, 100, 3, 0x83);
    WindowOpen(window);
    WindowText(window, 48, 30, "请输入恢复的库文件", 14);
    int entered = 0;
    {
        // The inner block makes the text field go before the window under it is destroyed; its
        // text is copied to fileName before that.
        TextField name(200, 252, 24, 12, 1);
        name.Activate();
        ShowHint("请输入将要读入到数据库的带驱动器及路径的源文件名称。");
        for (;;) {
            KeyCode key = ReadKey();
            if (key == kKeyEnter) {
                std::snprintf(fileName, sizeof fileName, "%s", name.Text());
                entered = 1;
                break;
            }
            if (key == kKeyEsc) break;
            name.HandleKey(key);
        }
        ClearHint();
    }
    WindowDestroy(window);
    return entered;
}

// Leaves the source on its first record, where the loop in Copy starts without a RecordFirst of
// its own. Copying the buffer puts the source's field 1 into the target's buffer, which
// SearchField takes as the key.
ErrorCode RestoreJob::HoldsFirstRecord(int* held) {
    *held = 0;
    ErrorCode first = RecordFirst(source);
    if (first == kTableEmpty) return 0;  // the copy shows that
    if (first != 0) return first;
    if (ErrorCode e = RecordGet(source, sourceRecord)) return e;
    if (ErrorCode e = RecordBufferCopy(sourceRecord, targetRecord)) return e;
    ErrorCode found = SearchField(target, targetRecord, 1, kSearchExact);
    if (found == kRecordNotFound || found == kTableEmpty) return 0;
    if (found != 0) return found;
    *held = 1;
    return 0;
}

int RestoreJob::Copy() {
    int exists = 0;
    if (Fail(TableExists(fileName, &exists)) != 0) return 1;
    if (!exists) {
        Fail(kTableNotFound);
        return 1;
    }
    const char* market = TableName(tableIndex);
    int same = 0;
    if (Fail(TableNamesSame(market, fileName, &same)) != 0) return 1;
    if (same) {
        Fail(kBadTableName);
        return 1;
    }
    int agree = 0;
    if (Fail(TableOpen(market, &target, 0, 0)) == 0 &&
        Fail(RecordBufferOpen(target, &targetRecord)) == 0 &&
        Fail(TableOpen(fileName, &source, 0, 0)) == 0 &&
        Fail(RecordBufferOpen(source, &sourceRecord)) == 0 &&
        Fail(StructuresAgree(target, source, &agree)) == 0) {
        if (!agree) Fail(kStructuresDiffer);
        int held = 0;
        if (!failed && Fail(HoldsFirstRecord(&held)) == 0 && held &&
            ConfirmYesNo("市场库中已有该库的记录，是否再次读入", 0) != 1) {
            CloseBoth();
            return 1;
        }
        while (!failed) {
            if (Fail(RecordGet(source, sourceRecord)) != 0 ||
                Fail(RecordBufferCopy(sourceRecord, targetRecord)) != 0 ||
                Fail(RecordAppend(target, targetRecord)) != 0)
                break;
            ++appended;
            // The end of the table is tested before Fail sees the code, or a complete restore
            // would be shown as an error. With three records, the third RecordNext gives 101 and
            // appended is 3.
            ErrorCode next = RecordNext(source);
            if (next == kEndOfTable) break;
            Fail(next);
        }
    }
    // Fail sets failed: a close that fails goes the way of a failed append.
    if (!failed && Fail(CloseTable(&source, &sourceRecord)) == 0)
        Fail(CloseTable(&target, &targetRecord));
    if (failed) {
        // What was appended stays: the close keeps it (a save that fails
        // leaves it in the table's log, from which the table opens), and
        // the user is told how much that is.
        CloseBoth();
        if (appended > 0) {
            char text[40];
            std::snprintf(text, sizeof text, "已读入 %ld 条记录", static_cast<long>(appended));
            ShowCompletion(text);
        }
        return 1;
    }
    ShowCompletion("恢复数据库已完成");
    return 0;
}
