#include "maint/BackupJob.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "maint/JobSupport.h"
#include "screen/Keyboard.h"
#include "screen/Screen.h"
#include "screen/Window.h"
#include "store/Registry.h"
#include "store/TableContext.h"
#include "ui/DateField.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"
#include "ui/TextField.h"

namespace {

constexpr ErrorCode kBadTableName = 99;
// RecordNext's result after the last record: the normal end of the loop in Copy, so it is not
// passed to Fail.
constexpr ErrorCode kEndOfTable = 101;
constexpr ErrorCode kNoTemporaryName = 86;
constexpr int kNameCapacity = 24;
constexpr int kScratchNames = 10;

const char kHint[] =
    "请输入备份数据的带驱动器及路径的文件名和需备份的起始时间，↑、↓键上下移动，Esc 键结束。";

// The decimal number the characters [from, from + count) begin with.
int Number(const char* text, int from, int count) {
    int value = 0;
    // Stops at the first character that is no digit: in "2024.03.05", from 5 and count 2 give 3. A
    // part that does not start with a digit gives 0.
    for (int i = from; i < from + count && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// A date field's YYYY.MM.DD as a day number; two-digit years are 19xx.
ErrorCode EncodeDateText(const char* text, std::int32_t* date) {
    // "0095" gives 95 and so 1995; a year part starting with a blank gives 0 and so 1900.
    int year = Number(text, 0, 4);
    if (year < 100) year += 1900;
    return DateEncode(Number(text, 5, 2), Number(text, 8, 2), year, date);
}

}  // namespace

BackupJob::BackupJob(int tableIndex, int dateField)
    : tableIndex(static_cast<std::int16_t>(tableIndex)),
      dateField(static_cast<std::int16_t>(dateField)) {}

BackupJob::~BackupJob() {
    // Does nothing after a finished copy, as CloseTable has zeroed the handles by then.
    CloseBoth();
    FrameRaised(144, 50, 496, 370, 7);
}

int BackupJob::Fail(ErrorCode code) {
    // The code itself goes back to the caller, so that steps can be chained with && and ||; failed
    // remembers the error for the cleanup in Copy.
    if (ShowError(code) != 0) failed = 1;
    return code;
}

void BackupJob::CloseBoth() {
    CloseTable(&target, &targetRecord);
    CloseTable(&source, &sourceRecord);
}

int BackupJob::Run() {
    if (Dialog() != kGo) return 1;
    return Copy();
}

BackupJob::Answer BackupJob::Confirm() {
    Window* window = WindowCreate(150, 200, 300, 100, 4, 0x83);
    WindowOpen(window);
    WindowText(window, 30, 30, "是否确认编辑完成[y/n] ? ", 15);
    WindowText(window, 60, 54, "ESC - 退出", 15);
    Answer answer;
    for (;;) {
        KeyCode key = ReadKey();
        if (key == 'y' || key == 'Y') {
            answer = kGo;
            break;
        }
        if (key == 'n' || key == 'N') {
            answer = kEdit;
            break;
        }
        if (key == kKeyEsc) {
            answer = kCancel;
            break;
        }
    }
    WindowDestroy(window);
    return answer;
}

BackupJob::Answer BackupJob::Dialog() {
    FieldInfo date{};
    {
        std::unique_ptr<TableContext> context(TableContextInit(nullptr, tableIndex));
        int opened = TableContextOpen(context.get());
        // Field numbers count from 1, this index from 0: field 2 is index 1.
        if (opened == 0) CopyFieldInfo(&date, context.get(), dateField - 1);
        TableContextClose(context.get());
        if (opened != 0) {
            failed = 1;
            return kCancel;
        }
    }

    DrawText(200, 144, "请输入备份文件的名称", 14);
    TextField name(200, 162, kNameCapacity, 12, 1);
    DrawText(200, 180, "请输入起始的", 14);
    DrawText(304, 180, date.title, 14);
    DateField first(200, 198, 12, 1);
    DrawText(200, 216, "请输入终止的", 14);
    DrawText(304, 216, date.title, 14);
    DateField last(200, 234, 12, 1);
    Control* fields[3] = {&name, &first, &last};
    int current = 0;
    fields[current]->Activate();
    ShowHint(kHint);

    Answer answer = kEdit;
    while (answer == kEdit) {
        KeyCode key = ReadKey();
        if (key == kKeyEnter || key == kKeyDown) {
            fields[current]->Deactivate();
            current = (current + 1) % 3;
            fields[current]->Activate();
        } else if (key == kKeyUp) {
            fields[current]->Deactivate();
            // One step back in the ring of three; adding 2 instead of subtracting 1 keeps the
            // index from going negative, so 0 becomes 2.
            current = (current + 2) % 3;
            fields[current]->Activate();
        } else if (key == kKeyEsc) {
            // Esc ends the editing and leads to the confirmation, not straight out. After n the
            // same field has to be activated again.
            fields[current]->Deactivate();
            answer = Confirm();
            if (answer == kEdit) fields[current]->Activate();
        } else {
            fields[current]->HandleKey(key);
        }
    }
    if (answer == kGo) {
        // The dates are encoded only after the confirmation; one that cannot be encoded ends the
        // job instead of returning to the fields.
        if (Fail(EncodeDateText(first.Text(), &from)) != 0 ||
            Fail(EncodeDateText(last.Text(), &to)) != 0) {
            answer = kCancel;
        }
        std::snprintf(fileName, sizeof fileName, "%s", name.Text());
    }
    ClearHint();
    return answer;
}

int BackupJob::PickScratch() {
    // The directory part of the name as typed: through its last separator,
    // or its drive.
    const char* end = nullptr;
    for (const char* p = fileName; *p != 0; ++p)
        if (*p == '\\' || *p == '/') end = p + 1;
    if (end == nullptr) end = fileName[0] != 0 && fileName[1] == ':' ? fileName + 2 : fileName;
    const int directoryLength = static_cast<int>(end - fileName);
    // A scratch table that is there was left by a backup that did not end
    // (a killed process, a lost power): every such table is removed, except
    // one a process holds open (a backup under way), which the engine
    // refuses to remove; its name is passed over. The first free name is
    // taken.
    int chosen = -1;
    for (int n = 0; n < kScratchNames; ++n) {
        std::snprintf(scratch, sizeof scratch, "%.*s~MKTBK%d", directoryLength, fileName, n);
        int exists = 0, same = 0;
        if (Fail(TableNamesSame(scratch, fileName, &same)) != 0) return 1;
        if (same) continue;
        if (Fail(TableExists(scratch, &exists)) != 0) return 1;
        if (exists && TableDelete(scratch) != 0) continue;
        if (chosen < 0) chosen = n;
    }
    if (chosen >= 0) {
        std::snprintf(scratch, sizeof scratch, "%.*s~MKTBK%d", directoryLength, fileName, chosen);
        return 0;
    }
    Fail(kNoTemporaryName);
    return 1;
}

int BackupJob::Copy() {
    std::int32_t undated = 0;  // records without a date, in no range
    int exists = 0;
    if (TableExists(fileName, &exists) != 0) {
        Fail(kBadTableName);
        return 1;
    }
    // Copying onto a table the system uses and then emptying it would lose
    // that table's records; the market table itself would lose them all.
    int system = 0;
    if (Fail(NamesSystemTable(fileName, &system)) != 0) return 1;
    if (system) {
        Fail(kBadTableName);
        return 1;
    }
    if (PickScratch() != 0) return 1;

    const char* market = TableName(tableIndex);
    if (Fail(TableCreateScratchLike(market, scratch)) == 0 &&
        Fail(TableOpen(scratch, &target, 0, 0)) == 0 &&
        Fail(RecordBufferOpen(target, &targetRecord)) == 0 &&
        Fail(TableOpen(market, &source, 0, 0)) == 0 &&
        Fail(RecordBufferOpen(source, &sourceRecord)) == 0) {
        for (;;) {
            std::int32_t date = 0;
            int blank = 0;
            if (Fail(RecordGet(source, sourceRecord)) != 0 ||
                Fail(FieldIsBlank(sourceRecord, dateField, &blank)) != 0 ||
                (!blank && Fail(GetDate(sourceRecord, dateField, &date)) != 0))
                break;
            // A record without a date is in no range; the completion says
            // how many were left out so.
            if (blank)
                ++undated;
            else if (from <= date && date <= to &&
                     (Fail(RecordBufferCopy(sourceRecord, targetRecord)) != 0 ||
                      Fail(RecordAppend(target, targetRecord)) != 0))
                break;
            ErrorCode next = RecordNext(source);
            if (next == kEndOfTable) break;
            if (Fail(next) != 0) break;
        }
    }
    if (failed) {
        CloseBoth();
        TableDelete(scratch);
        return 1;
    }
    // The scratch table is whole only once it is closed (saved); it then
    // takes the name typed, replacing a table of that name in one step and
    // without a second copy of its records on the disk.
    if (Fail(CloseTable(&target, &targetRecord)) != 0 ||
        Fail(CloseTable(&source, &sourceRecord)) != 0 ||
        Fail(TableRename(scratch, fileName)) != 0) {
        CloseBoth();
        TableDelete(scratch);
        return 1;
    }
    char text[64];
    if (undated == 0)
        std::snprintf(text, sizeof text, "备份数据库已完成");
    else
        std::snprintf(text, sizeof text, "已完成，无日期的%ld个记录未备份",
                      static_cast<long>(undated));
    ShowCompletion(text);
    return 0;
}
