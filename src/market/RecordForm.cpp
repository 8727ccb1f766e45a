/*
 * Shows one record as a scrolling form of titled lines, takes edits and fills the record buffer
 * from them. Open builds the field descriptors from the table's structure and the dictionary;
 * ClearValues or LoadRecord gives them values, RunForm edits their texts, Finish turns the texts
 * into typed values, and FillRecordBuffer puts those into the buffer for the caller to append or
 * update. The shared failed flag, set by Fail, stops later steps until KeepAfterRefusal clears it.
 * auxTable and auxRecord serve the dictionary and the code tables in turn, so one use closes them
 * before the next.
 */
#include "market/RecordForm.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "market/ValueText.h"
#include "platform/CivilDate.h"
#include "platform/Machine.h"
#include "screen/Keyboard.h"
#include "screen/Screen.h"
#include "screen/Window.h"
#include "store/Registry.h"
#include "ui/DateField.h"
#include "ui/Help.h"
#include "ui/LookupDialog.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"
#include "ui/NumberField.h"
#include "ui/TextField.h"

namespace {

constexpr int kHelpTopic = 18;
constexpr ErrorCode kNotFound = 89;

const char kHint[] =
    "请输入相应的内容，↑、↓键上下移动，若该项为绿底色显示，则可按Ins "
    "键对需要录入的内容进行选择，也可以直接输入内容，Esc 键结束。";

// Fields of these roles are checked against their code table in Finish and offer a choice on Ins.
// A missing value can be added to the table from the form for Z, not for G.
bool CodeTableRole(char role) { return role == 'G' || role == 'Z'; }

// The registry name of a field's code table. An index the registry does not
// have names no table, so the engine refuses it like a missing one.
const char* CodeTableName(int index) {
    return index >= 0 && index < kTableRegistrySize ? TableName(index) : "";
}

// Characters [from, from + n) of a text as a number; characters past the end
// count as nothing.
int Digits(const std::string& text, std::size_t from, std::size_t n) {
    // The test comes first because substr throws when the start lies beyond the end. In
    // "2024.03.15" start 5 and length 2 give 3; in "2024" the same call gives 0.
    if (from >= text.size()) return 0;
    return std::atoi(text.substr(from, n).c_str());
}

}  // namespace

RecordForm::RecordForm() = default;

// The flags tell what is open, so a form whose Open stopped halfway closes just what it got.
// Buffers go before the tables they belong to.
RecordForm::~RecordForm() {
    DestroyControl();
    delete lookup;
    if (transRecordOpen) ShowError(RecordBufferClose(transRecord));
    if (transTableOpen) ShowError(TableClose(transTable));
    CloseTable();
}

// True means stop, so callers can write "if (Fail(...)) return". A zero code leaves an earlier
// failure standing.
bool RecordForm::Fail(ErrorCode code) {
    if (code == 0) return false;
    ShowError(code);
    failed = 1;
    return true;
}

// Each flag is set right after its own success: when the buffer cannot be opened, the table still
// counts as open and CloseTable will close it. MarketEntry also calls this to reopen the table
// after the lookup dialog has used it.
bool RecordForm::OpenTable() {
    if (Fail(TableOpen(TableName(tableIndex), &table, 0, 0))) return false;
    tableOpen = true;
    if (Fail(RecordBufferOpen(table, &record))) return false;
    recordOpen = true;
    return true;
}

// The flags are cleared before the close calls, so a close that fails is not tried again by the
// destructor, and a second call does nothing.
void RecordForm::CloseTable() {
    if (recordOpen) {
        recordOpen = false;
        Fail(RecordBufferClose(record));
    }
    if (tableOpen) {
        tableOpen = false;
        Fail(TableClose(table));
    }
}

// Has to come before the other steps, which rely on the descriptors and handles made here. On
// failure it returns with failed set and leaves what it opened to the destructor. The CODETRAN
// table stays open with the form because Translate searches it whenever a text line is left.
void RecordForm::Open(int index, int noPanel) {
    if (failed) return;
    opened = 1;
    tableIndex = static_cast<std::int16_t>(index);
    if (!OpenTable()) return;
    if (Fail(TableOpen(TableName(kTableCodeTran), &transTable, 0, 0))) return;
    transTableOpen = true;
    if (Fail(RecordBufferOpen(transTable, &transRecord))) return;
    transRecordOpen = true;

    int count = 0;
    if (Fail(::FieldCount(table, &count))) return;
    // Table fields count from 1, form positions from 0, and a skipped field moves the two further
    // apart. If the second of three fields is an Explain field, the form holds positions 0 and 1
    // with fieldNo 1 and 3. Calls on the record buffer therefore need fieldNo, while Compute's
    // operands and Derive's key are form positions.
    for (int j = 1; j <= count; ++j) {
        char name[25] = {};
        char type[5] = {};
        if (Fail(FieldName(table, j, sizeof name, name))) return;
        if (Fail(FieldType(table, j, sizeof type, type))) return;
        if (std::strncmp(name, "Explain", 7) == 0 || fieldCount == kFormMaxFields) {
            // Not part of the form (nor, beyond 35, something the form can
            // hold); kept as it is when the record is written back.
            if (otherCount < kFormMaxFields)
                others[otherCount++] = {static_cast<std::uint8_t>(j), type[0]};
            continue;
        }
        FormField& field = fields[fieldCount++];
        std::memcpy(field.name, name, sizeof name);
        field.type = type[0];
        field.width = static_cast<std::uint8_t>(FieldTypeWidth(type));
        field.displayWidth = static_cast<std::int16_t>(field.width < 8 ? 8 : field.width);
        field.fieldNo = static_cast<std::uint8_t>(j);
        field.text.clear();
    }

    // The dictionary: role, code table, formula and title of every field.
    if (Fail(TableOpen(TableName(kTableEngCh), &auxTable, 0, 0))) return;
    bool ok = !Fail(RecordBufferOpen(auxTable, &auxRecord));
    for (int i = 0; ok && i < fieldCount; ++i) {
        FormField& field = fields[i];
        char role[2] = {};
        char formula[7] = {};
        // The field's name is the key in field 1 of the dictionary. The chain stops at the first
        // failing call, so one form field without a dictionary entry makes the whole Open fail.
        ok = !Fail(PutAlpha(auxRecord, 1, field.name)) &&
             !Fail(SearchField(auxTable, auxRecord, 1, kSearchExact)) &&
             !Fail(RecordGet(auxTable, auxRecord)) &&
             !Fail(GetAlpha(auxRecord, 2, sizeof role, role)) &&
             !Fail(GetShort(auxRecord, 3, &field.codeTable)) &&
             !Fail(GetAlpha(auxRecord, 4, sizeof formula, formula)) &&
             !Fail(GetAlpha(auxRecord, 5, sizeof field.title, field.title));
        if (!ok) break;
        field.role = role[0];
        // editable maps the lines on the screen to form positions. X and A are left out because
        // Derive and Compute supply their values; a field of role M keeps what ClearValues or
        // LoadRecord gave it.
        if (field.role != 'X' && field.role != 'M' && field.role != 'A')
            editable[editableCount++] = static_cast<std::int16_t>(i);
        std::memset(field.formula, 0, sizeof field.formula);
        // Letters become numbers, 'A' giving 1, and a '0' ends the formula early: "ABD" is stored
        // as 1, 2, 4. The zero after the last number also ends the list when Pick hands the
        // formula to the lookup dialog as its field list.
        for (int k = 0; k < 6 && formula[k] != '\0' && formula[k] != '0'; ++k)
            field.formula[k] = static_cast<char>(formula[k] - 64);
        // Whatever the dictionary says, a Z field is searched for, and added to, in field 1 of its
        // code table.
        if (field.role == 'Z') {
            std::memset(field.formula, 0, sizeof field.formula);
            field.formula[0] = 1;
        }
    }
    // After a failure above, the error has already been shown, so the closes on that path keep
    // their own results quiet.
    if (ok) {
        Fail(RecordBufferClose(auxRecord));
    } else {
        RecordBufferClose(auxRecord);
    }
    if (ok) {
        Fail(TableClose(auxTable));
    } else {
        TableClose(auxTable);
    }
    if (failed) return;

    // With 25 editable fields and a limit of 19, the page shows 19 lines and top runs from 0 to 6.
    visibleRows = editableCount < rowsLimit ? editableCount : rowsLimit;
    if (!noPanel) FrameSunken(x + 4, y + 4, width - 8, height - 8, 3);
}

// Prepares the descriptors for a new record. The date is written in the layout that Finish cuts
// apart again, with the year at position 0, the month at 5 and the day at 8.
void RecordForm::ClearValues(int withToday) {
    if (failed) return;
    std::string today;
    if (withToday) {
        const platform::CivilDate date =
            platform::CivilFromDays(platform::DaysOfClock(platform::TheMachine().clock->Now()));
        char text[24];
        std::snprintf(text, sizeof text, "%04d.%02d.%02d", date.year, date.month, date.day);
        today = text;
    }
    for (int i = 0; i < fieldCount; ++i) {
        FormField& field = fields[i];
        field.text = field.type == 'D' ? today : std::string();
        // Text fields have no blank state: an empty text is written as it is. For the other types
        // blank holds until Finish finds a text or a value is derived or computed.
        if (field.type != 'A') field.blank = true;
    }
}

// The index counts from 0, the engine's records from 1: index 0 goes to record 1.
void RecordForm::GotoRecord(std::int32_t index) {
    if (failed) return;
    Fail(RecordGoto(table, index + 1));
}

// Reads field `sourceField` of a record buffer into the descriptor, text and
// value by the descriptor's type.
void RecordForm::ReadField(RecordHandle source, int sourceField, FormField& field) {
    // The getter is chosen by the descriptor's type, also when Derive passes a code table's
    // buffer, so the field read there has to be of that type.
    if (field.type == 'A') {
        char text[256] = {};
        if (Fail(GetAlpha(source, sourceField, sizeof text, text))) return;
        field.text = CutText(text, field.width);
        return;
    }
    int blank = 0;
    // Asked before the value is read, so that a blank field shows as an empty line and not as a
    // number or date.
    if (Fail(FieldIsBlank(source, sourceField, &blank))) return;
    field.blank = blank != 0;
    field.text.clear();
    if (field.blank) return;
    switch (field.type) {
        case 'D':
            if (Fail(GetDate(source, sourceField, &field.date))) return;
            field.text = DateValueText(field.date);
            break;
        case 'S':
            if (Fail(GetShort(source, sourceField, &field.shortValue))) return;
            field.text = std::to_string(field.shortValue);
            break;
        default:
            if (Fail(GetDouble(source, sourceField, &field.number))) return;
            field.text = NumberValueText(field.number);
            break;
    }
}

void RecordForm::LoadRecord() {
    if (failed) return;
    if (Fail(RecordGet(table, record))) return;
    for (int i = 0; i < fieldCount && !failed; ++i) ReadField(record, fields[i].fieldNo, fields[i]);
}

void RecordForm::DrawLine(int line) {
    const FormField& field = fields[editable[top + line]];
    const int lineY = LineY(line);
    // The whole line is cleared first, because after scrolling the line may have held a field with
    // a unit behind it and the new one may have none.
    FillRect(x + 8, lineY, width - 16, 18, 3);
    DrawTextField(x + 8, lineY, field.title, 0, 3, 8);
    DrawTextOpaque(x + 72, lineY, ":", 0, 3);
    DrawTextField(x + 88, lineY, field.text.c_str(), 14, 3, field.width);
    // The value starts at x + 88 and takes 8 pixels a column, and one more column is left free:
    // with width 10 it ends at x + 168 and the unit starts at x + 176.
    const int unitX = x + 96 + 8 * field.width;
    if (field.type == '$') {
        DrawTextOpaque(unitX, lineY, "人民币", 14, 3);
    } else if (field.role == 'P') {
        DrawTextOpaque(unitX, lineY, "％", 14, 3);
    }
}

void RecordForm::DrawPage() {
    for (int line = 0; line < visibleRows; ++line) DrawLine(line);
}

// One control exists at a time. The one for the previous line must be destroyed before this runs,
// since its pointers are overwritten here. control is for the common calls, the typed pointer
// beside it for the deletion.
void RecordForm::EditLine() {
    const FormField& field = fields[Current()];
    const int controlX = x + 88, controlY = LineY(row);
    // The second background marks the lines on which Ins opens the code table, as the hint tells
    // the user.
    const int bg = CodeTableRole(field.role) ? 2 : 1;
    switch (field.type) {
        case 'A':
            textField = new TextField(controlX, controlY, field.width, 12, bg);
            control = textField;
            break;
        case 'D':
            dateField = new DateField(controlX, controlY, 12, bg);
            control = dateField;
            break;
        default:
            numberField = new NumberField(controlX, controlY, field.width, 12, bg);
            control = numberField;
            break;
    }
    control->Activate();
    control->Put(field.text.c_str());
}

void RecordForm::DestroyControl() {
    // Controls are destroyed through their concrete type.
    delete textField;
    delete numberField;
    delete dateField;
    textField = nullptr;
    numberField = nullptr;
    dateField = nullptr;
    control = nullptr;
}

// Has to run before row or top changes, because the field and its screen line are found through
// the current position. The text is taken before the control goes, and the line is drawn after
// Translate so that it shows the full text.
void RecordForm::CommitLine() {
    if (control == nullptr) return;
    FormField& field = fields[Current()];
    field.text = control->Text();
    DestroyControl();
    if (field.type == 'A') Translate(field);
    DrawTextField(x + 88, LineY(row), field.text.c_str(), 14, 3, field.width);
}

// An abbreviation found in CODETRAN is replaced by its full text, cut to the
// field's width; anything else stays as typed.
void RecordForm::Translate(FormField& field) {
    if (failed) return;
    if (Fail(PutAlpha(transRecord, 1, field.text.c_str()))) return;
    // A text without an entry is ordinary here. Passing the result to Fail would set failed and
    // end the form.
    if (SearchField(transTable, transRecord, 1, kSearchExact) != 0) return;
    char text[256] = {};
    if (Fail(RecordGet(transTable, transRecord))) return;
    if (Fail(GetAlpha(transRecord, 2, sizeof text, text))) return;
    field.text = CutText(text, field.width);
}

// The code table's fields named by the formula are offered for choice. When the dialog is left
// without one, the control keeps the text it had.
void RecordForm::Pick(FormField& field) {
    const char zFields[2] = {1, 0};
    lookup = new LookupDialog(10, CodeTableName(field.codeTable),
                              field.role == 'Z' ? zFields : field.formula, field.title);
    std::string chosen;
    bool picked = lookup->Run() == 1;
    if (picked) chosen = CutText(lookup->SelectedText().c_str(), 255);
    delete lookup;
    lookup = nullptr;
    if (picked) control->Put(chosen.c_str());
}

namespace {
// The form holds what is typed on it: a close of the window comes to the
// editing loop as a key, to be asked with the save prompt.
struct FormInput final : UnsavedInput {
    bool CloseRequested() override { return true; }
};
}  // namespace

// Returns SavePrompt's 0, 1 or 2; its 3 is handled inside. A failure returns 0 too, so callers
// have to look at failed before taking 0 as "discarded". The texts are not reset here: calling it
// again after a refused save shows them as typed, starting at the first line.
int RecordForm::RunForm() {
    if (failed || visibleRows == 0) return 0;
    closeAfterSave = false;
    FormInput held;
    row = top = 0;
    DrawPage();
    EditLine();
    ShowHint(kHint);
    for (;;) {
        KeyCode key = ReadKeyWithHelp(kHelpTopic);
        const int current = top + row;
        switch (key) {
            case kKeyEnter:
            case kKeyDown:
                if (current == editableCount - 1) {
                    Beep();
                    break;
                }
                CommitLine();
                if (failed) break;
                // On the last visible row the page scrolls and row stays; elsewhere only row
                // moves. With 19 rows, going down from row 18 with top 0 gives top 1 and row 18,
                // which is editable field 19.
                if (row == visibleRows - 1) {
                    ++top;
                    DrawPage();
                } else {
                    ++row;
                }
                EditLine();
                break;
            case kKeyUp:
                if (current == 0) {
                    Beep();
                    break;
                }
                CommitLine();
                if (failed) break;
                // Mirrors the downward step: on the first row the page scrolls back by one. The
                // test for current 0 above keeps top from becoming negative.
                if (row == 0) {
                    --top;
                    DrawPage();
                } else {
                    --row;
                }
                EditLine();
                break;
            case kKeyIns: {
                FormField& field = fields[Current()];
                if (!CodeTableRole(field.role)) break;
                ClearHint();
                // The control is deactivated but not destroyed while the dialog runs, because Pick
                // puts the chosen text into it.
                control->Deactivate();
                Pick(field);
                control->Activate();
                ShowHint(kHint);
                break;
            }
            case kKeyClose:
            case kKeyEsc: {
                const bool closing = key == kKeyClose;
                // The line being edited must be committed before Finish converts the texts, and
                // both come before the prompt so that the typed values are ready when the answer
                // is y. As CommitLine destroys the control, going back to editing needs EditLine
                // to build a new one.
                CommitLine();
                if (failed) break;
                Finish();
                // A value refused while finishing (a date the engine does
                // not hold, a code table that cannot be read or added to)
                // has been shown; the typed texts stay. The prompt still
                // comes, so that the user can leave, but with a refused
                // value there is nothing to save: y goes back to editing.
                const bool refused = KeepAfterRefusal();
                const int answer = SavePrompt();
                // At a close, Esc in the prompt goes back to the form as
                // Enter does: the run ends only on y or n.
                if (answer == 3 || (answer == 1 && refused) || (closing && answer == 2)) {
                    EditLine();
                    break;
                }
                ClearHint();
                // After n nothing is left to write and the run can end here. After y the caller
                // still has to write the record, so closeAfterSave tells it to end the run once
                // that has succeeded.
                if (closing && answer == 0) EndRunAtClose();
                closeAfterSave = closing;
                return answer;
            }
            default:
                control->HandleKey(key);
                break;
        }
        // Unlike a value refused in Finish, a failure while leaving a line ends the form, with
        // failed left set for the caller.
        if (failed) {
            DestroyControl();
            ClearHint();
            return 0;
        }
    }
}

// Turns a failure into an answer: says whether something failed and clears the flag, without which
// the next RunForm would return at once. Used after Finish and after the caller's append or
// update.
bool RecordForm::KeepAfterRefusal() {
    const bool refused = failed != 0;
    failed = 0;
    return refused;
}

// Converts in form order and stops at the first refusal, so fields behind it keep their earlier
// values; RunForm does not accept y in that case. The X fields come after the loop because the key
// that one of them depends on may stand anywhere in the form.
void RecordForm::Finish() {
    for (int k = 0; k < editableCount && !failed; ++k) {
        FormField& field = fields[editable[k]];
        const std::string& text = field.text;
        if (field.type != 'A') field.blank = text.empty();
        if (!field.blank) {
            switch (field.type) {
                case 'N':
                case '$':
                    field.number = std::strtod(text.c_str(), nullptr);
                    break;
                case 'D': {
                    // "2024.03.15" gives year 2024, month 3 and day 15. A year below 100 is
                    // counted from 1900: "0098.05.01" becomes 1998.
                    int year = Digits(text, 0, 4);
                    if (year < 100) year += 1900;
                    if (Fail(DateEncode(Digits(text, 5, 2), Digits(text, 8, 2), year, &field.date)))
                        return;
                    break;
                }
                case 'S': {
                    // Kept within the range of a short field rather than
                    // wrapped round; -32768 would read back as blank.
                    long value = std::atol(text.c_str());
                    if (value > SHRT_MAX) value = SHRT_MAX;
                    if (value < -SHRT_MAX) value = -SHRT_MAX;
                    field.shortValue = static_cast<std::int16_t>(value);
                    break;
                }
                default:
                    break;
            }
        }
        // Follows the conversion because a date or number is searched for by its typed value, not
        // by its text. An empty field is not looked up.
        if (CodeTableRole(field.role) && !text.empty()) CheckCodeTable(field);
    }
    for (int i = 0; i < fieldCount && !failed; ++i)
        if (fields[i].role == 'X') Derive(fields[i]);
}

void RecordForm::CheckCodeTable(FormField& field) {
    const int f = static_cast<unsigned char>(field.formula[0]);
    if (Fail(TableOpen(CodeTableName(field.codeTable), &auxTable, 0, 0))) return;
    if (!Fail(RecordBufferOpen(auxTable, &auxRecord))) {
        // The emptied buffer gets just the one value. It serves first as the search key and then,
        // if the user agrees, as the new record, whose other fields are thus blank.
        ErrorCode put = RecordBufferEmpty(auxRecord);
        if (put == 0) {
            switch (field.type) {
                case 'A':
                    put = PutAlpha(auxRecord, f, field.text.c_str());
                    break;
                case 'D':
                    put = PutDate(auxRecord, f, field.date);
                    break;
                case 'S':
                    put = PutShort(auxRecord, f, field.shortValue);
                    break;
                default:
                    put = PutDouble(auxRecord, f, field.number);
                    break;
            }
        }
        if (!Fail(put)) {
            ErrorCode found = SearchField(auxTable, auxRecord, f, kSearchExact);
            // Not found is a question to the user, not a failure; the other nonzero results go to
            // Fail and make Finish stop.
            if (found == kNotFound) {
                if (NotFoundMessage(field) == 1) Fail(RecordAppend(auxTable, auxRecord));
            } else {
                Fail(found);
            }
        }
        Fail(RecordBufferClose(auxRecord));
    }
    Fail(TableClose(auxTable));
}

// Field i's value from its code table: the record whose field formula[0] of
// the key field holds the key field's text. No such record: nothing changes.
void RecordForm::Derive(FormField& field) {
    // With formula "CB" the key is the form's second field, at position 1. If that field's own
    // formula starts with "A", field 1 of the code table is searched for the key's text, and field
    // 3 of the record found becomes the value. A key position outside the form leaves the field
    // unchanged.
    const int keyPosition = static_cast<unsigned char>(field.formula[1]) - 1;
    if (keyPosition < 0 || keyPosition >= fieldCount) return;
    const FormField& key = fields[keyPosition];
    const int keyField = static_cast<unsigned char>(key.formula[0]);
    const int valueField = static_cast<unsigned char>(field.formula[0]);
    if (Fail(TableOpen(CodeTableName(field.codeTable), &auxTable, 0, 0))) return;
    if (!Fail(RecordBufferOpen(auxTable, &auxRecord))) {
        if (!Fail(PutAlpha(auxRecord, keyField, key.text.c_str()))) {
            ErrorCode found = SearchField(auxTable, auxRecord, keyField, kSearchExact);
            if (found == 0) {
                if (!Fail(RecordGet(auxTable, auxRecord))) ReadField(auxRecord, valueField, field);
            } else if (found != kNotFound) {
                Fail(found);
            }
        }
        Fail(RecordBufferClose(auxRecord));
    }
    Fail(TableClose(auxTable));
}

// 1 when the value is to be added to the code table.
int RecordForm::NotFoundMessage(const FormField& field) {
    Window* window = WindowCreate(150, 200, 300, 100, 4, 0x83);
    WindowOpen(window);
    WindowText(window, 34, 20, "在库中没找到这个        的值", 15);
    // The title goes into the gap of the line above: the eight characters before the gap take 16
    // pixels each, and 34 + 128 = 162.
    WindowText(window, 162, 20, field.title, 15);
    int add = 0;
    if (field.role == 'Z') {
        WindowText(window, 50, 48, "是否添加到库里[Y/N] Y", 14);
        for (;;) {
            KeyCode key = ReadKey();
            if (key == 'y' || key == 'Y' || key == kKeyEnter) {
                add = 1;
                break;
            }
            if (key == 'n' || key == 'N' || key == kKeyEsc) break;
        }
    } else {
        // A role other than Z gets a notice that one key closes; 0 comes back, so CheckCodeTable
        // appends nothing.
        WindowText(window, 80, 48, "请加入他所在的库中!", 14);
        ReadKey();
    }
    WindowDestroy(window);
    return add;
}

// 1 save, 0 do not save, 2 leave, 3 back to editing.
int RecordForm::SavePrompt() {
    Window* window = WindowCreate(150, 200, 300, 100, 4, 0x83);
    WindowOpen(window);
    WindowText(window, 30, 30, "编辑内容是否存盘[y/n] ? ", 15);
    WindowText(window, 40, 54, "ENTER - 继续编辑   ESC - 退出", 15);
    int answer = -1;
    // Keys without a case, kKeyClose among them, leave the prompt waiting.
    while (answer < 0) {
        switch (ReadKeyWithHelp(kHelpTopic)) {
            case 'y':
            case 'Y':
                answer = 1;
                break;
            case 'n':
            case 'N':
                answer = 0;
                break;
            case kKeyEsc:
                answer = 2;
                break;
            case kKeyEnter:
                answer = 3;
                break;
            default:
                break;
        }
    }
    WindowDestroy(window);
    return answer;
}

// The formula holds two form positions counted from 1 and an operator. "ABD" is 1, 2, 4: the first
// field divided by the second, so 6 and 4 give 1.5. Operands outside the form leave the field as
// it was.
void RecordForm::Compute(FormField& field) {
    const int a = static_cast<unsigned char>(field.formula[0]) - 1;
    const int b = static_cast<unsigned char>(field.formula[1]) - 1;
    const int op = static_cast<unsigned char>(field.formula[2]);
    if (a < 0 || a >= fieldCount || b < 0 || b >= fieldCount) return;
    auto value = [](const FormField& f) {
        // A blank operand counts as 0, so a sum or difference still has a value, while a blank
        // divisor leads to a blank result below.
        if (f.blank) return 0.0;
        if (f.type == 'S') return static_cast<double>(f.shortValue);
        if (f.type == 'D') return static_cast<double>(f.date);
        return f.number;
    };
    const double left = value(fields[a]), right = value(fields[b]);
    double result;
    switch (op) {
        case 1:
            result = left + right;
            break;
        case 2:
            result = left - right;
            break;
        case 3:
            result = left * right;
            break;
        case 4:
            // Without a divisor there is no quotient: the field stays blank
            // (a price compared with no price of ours).
            if (right == 0) {
                field.blank = true;
                return;
            }
            result = left / right;
            break;
        // Also reached when the formula has two letters, as the operator is then 0. The failure
        // keeps the record from being written.
        default:
            Fail(1);
            return;
    }
    if (!std::isfinite(result)) {
        field.blank = true;
        return;
    }
    field.blank = false;
    if (field.type == 'S') {
        // Kept within the same limits as a typed short, and the cast drops the fraction: 40000
        // becomes 32767, 2.9 becomes 2.
        field.shortValue = static_cast<std::int16_t>(
            result > SHRT_MAX ? SHRT_MAX : (result < -SHRT_MAX ? -SHRT_MAX : result));
    } else {
        field.number = result;
    }
}

// The engine cannot blank a single field of a buffer: to leave a field blank
// the buffer is emptied, and the fields the form does not hold get their
// values back from a copy.
void RecordForm::KeepOtherFields() {
    RecordHandle copy = 0;
    if (Fail(RecordBufferOpen(table, &copy))) return;
    // The copy has to be complete before the buffer is emptied, as it is then the sole source of
    // the other fields' values; if copying fails, nothing is emptied.
    if (!Fail(RecordBufferCopy(record, copy)) && !Fail(RecordBufferEmpty(record))) {
        for (int k = 0; k < otherCount && !failed; ++k) {
            const int f = others[k].fieldNo;
            int blank = 0;
            // A field blank in the copy is passed over, since emptying has already left it blank
            // in the record.
            if (Fail(FieldIsBlank(copy, f, &blank)) || blank) continue;
            switch (others[k].type) {
                case 'A': {
                    char text[256] = {};
                    if (!Fail(GetAlpha(copy, f, sizeof text, text)))
                        Fail(PutAlpha(record, f, text));
                    break;
                }
                case 'D': {
                    std::int32_t date = 0;
                    if (!Fail(GetDate(copy, f, &date))) Fail(PutDate(record, f, date));
                    break;
                }
                case 'S': {
                    std::int16_t value = 0;
                    if (!Fail(GetShort(copy, f, &value))) Fail(PutShort(record, f, value));
                    break;
                }
                default: {
                    double value = 0;
                    if (!Fail(GetDouble(copy, f, &value))) Fail(PutDouble(record, f, value));
                    break;
                }
            }
        }
    }
    // When something failed above, its error has been shown, so the result of this close is
    // dropped; otherwise a failing close counts as a failure.
    if (failed) {
        RecordBufferClose(copy);
    } else {
        Fail(RecordBufferClose(copy));
    }
}

// Expects Finish to have run, since it works from the typed values and not, except for text
// fields, from the texts. The caller must check failed before it writes the buffer to the table.
void RecordForm::FillRecordBuffer() {
    if (failed) return;
    // Fields are computed in form order, so a formula can use a computed field that stands before
    // it. From one that stands after it, it gets the value held before this pass.
    for (int i = 0; i < fieldCount && !failed; ++i)
        if (fields[i].role == 'A') Compute(fields[i]);
    if (failed) return;
    bool anyBlank = false;
    for (int i = 0; i < fieldCount; ++i)
        anyBlank = anyBlank || (fields[i].type != 'A' && fields[i].blank);
    // Comes before the loop because it empties the whole buffer and would wipe out values already
    // put. Without a blank field, the loop overwrites the form's fields and the others stay in the
    // buffer untouched.
    if (anyBlank) KeepOtherFields();
    for (int i = 0; i < fieldCount && !failed; ++i) {
        const FormField& field = fields[i];
        // Skipping is what leaves the field blank, as the buffer has been emptied by now.
        if (field.type != 'A' && field.blank) continue;
        switch (field.type) {
            case 'A':
                Fail(PutAlpha(record, field.fieldNo, field.text.c_str()));
                break;
            case 'D':
                Fail(PutDate(record, field.fieldNo, field.date));
                break;
            case 'S':
                Fail(PutShort(record, field.fieldNo, field.shortValue));
                break;
            default:
                Fail(PutDouble(record, field.fieldNo, field.number));
                break;
        }
    }
}
