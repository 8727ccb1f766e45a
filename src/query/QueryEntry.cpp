// What the user does before the scan: the choice of the condition fields,
// the entry of the conditions, the choice of the shown fields and the fuzzy
// question.
#include <cstring>

#include "query/Condition.h"
#include "query/QueryContext.h"
#include "query/QuerySupport.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "ui/CheckList.h"
#include "ui/Help.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"

using query_support::ClearHint;
using query_support::FieldByTitle;

namespace {

constexpr ErrorCode kTooManyConditions = 163, kChooserResultError = 157;
constexpr int kHelpConditionFields = 5, kHelpConditions = 4, kHelpDisplayFields = 6;

constexpr const char* kChooseHint =
    "请输入您的选择，↑、↓键移动，PageUp、PageDn键上下翻页，Home键到头，End 键到尾，Enter "
    "键选择，Esc "
    "键完成";
constexpr const char* kEntryHint =
    "请输入您要查询的条件，Enter "
    "键完成，↑、↓键上下移动，PageUp，PageDn键上下翻页，F4键取消此条件，F5键开始查询";

// The window and check list both field choices use.
class FieldChoice {
  public:
    // The caption comes in two pieces because it is drawn as two lines, at 234 and 252, below the
    // list. The hint is left to the caller, although the destructor clears it.
    FieldChoice(const char* firstLine, const char* secondLine) {
        window = WindowCreate(320, 72, 136, 288, 12, 0x81);
        WindowOpen(window);
        list = new CheckList(window, 16, 18, 8, 10, 0, 7, 14, 2, 2);
        WindowTextOpaque(window, 0, 234, firstLine, 14, 12);
        WindowTextOpaque(window, 0, 252, secondLine, 14, 12);
    }
    // The list goes before the window it was made on. Because the hint is cleared here too, each
    // way out of a choosing loop leaves the screen tidy without code of its own.
    ~FieldChoice() {
        delete list;
        WindowDestroy(window);
        ClearHint();
    }
    // The destructor frees both the list and the window, so a copy would free them a second time.
    FieldChoice(const FieldChoice&) = delete;
    FieldChoice& operator=(const FieldChoice&) = delete;

    CheckList* list;

  private:
    Window* window;
};

}  // namespace

// The length compared is that of text, so a shortened title still finds its field: "AB" matches a
// title "ABC", and the first such field in table order wins. The index counts from 0, while the
// engine's field numbers used in the scan count from 1.
int query_support::FieldByTitle(const TableContext* context, const char* text) {
    if (text == nullptr) return -1;
    const std::size_t length = std::strlen(text);
    for (int f = 0; f < context->fieldCount; ++f) {
        if (std::strncmp(context->fields[f].title, text, length) == 0) return f;
    }
    return -1;
}

// When the window is made but cannot be opened, the pointer is kept, and CloseConditionWindow or
// the destructor destroys it later.
int QueryContext::OpenConditionWindow() {
    window = WindowCreate(144, 50, 496, 370, 7, 9);
    if (window == nullptr) return 1;
    return WindowOpen(window) == 0 ? 0 : 1;
}

// The pointer is reset because the destructor calls WindowDestroy on it again and must not be
// handed a window already destroyed.
int QueryContext::CloseConditionWindow() {
    WindowDestroy(window);
    window = nullptr;
    return 0;
}

// Choosing an entry a second time takes the field back, so conditionFlags and conditionCount
// change together at each choice. Fields of role 'E' are not put in the list and therefore keep
// the flag they came with.
int QueryContext::ChooseConditionFields() {
    FieldChoice choice("请输入您要查询", "的条件项");
    for (int f = 0; f < fieldCount; ++f) {
        if (fields[f].role != 'E') choice.list->Put(fields[f].title);
    }
    choice.list->Activate();
    ShowHint(kChooseHint);
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kHelpConditionFields);
        if (key == kKeyEsc) {
            // The limit is tested on leaving, not on each choice, so the user may go over it for a
            // while and must then take fields back before Esc is accepted.
            if (conditionCount <= kMaxConditionFields) break;
            ShowError(kTooManyConditions);
            continue;
        }
        if (choice.list->HandleKey(key) != 1) continue;
        // The list's position is no field index, since fields of role 'E' are missing from it; the
        // field is found again by its title.
        const int f = FieldByTitle(this, choice.list->Text());
        if (f < 0) {
            ShowError(kChooserResultError);
            break;
        }
        if (conditionFlags[f] == '1') {
            conditionFlags[f] = '0';
            --conditionCount;
        } else {
            conditionFlags[f] = '1';
            ++conditionCount;
        }
    }
    return 0;
}

// Makes one row object per flagged field, in field order, and links the rows both ways for the
// cursor movement. The condition window must be open already, since the rows are given its
// pointer. ScanRecords later pairs the k-th flagged field with conditions[k], so flags and rows
// must stay in step.
int QueryContext::CreateConditions() {
    int rows = 0;
    for (int f = 0; f < fieldCount; ++f) {
        if (conditionFlags[f] != '1') continue;
        Condition* condition = nullptr;
        switch (fields[f].type[0]) {
            case 'A':
                condition = new TextCondition(window, rows, fields[f].title);
                break;
            case 'N':
            case '$':
            case 'S':
                condition = new NumberCondition(window, rows, fields[f].title);
                break;
            case 'D':
                condition = new DateCondition(window, rows, fields[f].title);
                break;
            default:
                // A type without a condition class loses its flag, so no gap arises: with fields
                // 0, 3 and 5 flagged and field 3 of such a type, rows 0 and 1 belong to fields 0
                // and 5.
                conditionFlags[f] = '0';
                continue;
        }
        conditions[rows] = condition;
        if (rows > 0) {
            conditions[rows - 1]->next = condition;
            condition->prev = conditions[rows - 1];
        }
        ++rows;
    }
    // The count is taken anew from the rows made, as flags may have been dropped above.
    conditionCount = static_cast<std::uint8_t>(rows);
    // Tells the destructor that there are rows to delete.
    conditionsCreated = 1;
    current = conditions[0];
    return 0;
}

// Only the previous and the current row are drawn again, unless the rows
// have scrolled since the last redraw (possible only with more than 19
// rows, from a stored definition): then every visible row is, labels too,
// since each screen row now shows another condition.
void QueryContext::RedrawConditions() {
    const int i = current->row;
    // A negative drawnFirstVisible does not count as a scroll, so labels are not marked for
    // redrawing on its account.
    const bool scrolled = firstVisible != drawnFirstVisible && drawnFirstVisible >= 0;
    const bool currentVisible = firstVisible <= i && i < firstVisible + visibleRows;
    for (int k = firstVisible; k < firstVisible + visibleRows && k < conditionCount; ++k) {
        Condition* row = conditions[k];
        if (scrolled) row->labelDrawn = 0;
        if (row == current) continue;
        // A row that is neither the current nor the previous one has not changed. On the first
        // draw previous is still null, so nothing is skipped and all the visible rows appear.
        if (currentVisible && !scrolled && previous != nullptr && row != previous) continue;
        row->DrawRow(k - firstVisible);
    }
    if (scrolled) current->labelDrawn = 0;
    // The current row is left out of the loop and activated after it, once the other rows stand.
    current->ActivateRow(i - firstVisible);
    static const char kBlankRow[] =
        "                                                        ";  // 56
    // Blanks the screen rows below the last condition. With 5 conditions, 19 visible rows and no
    // scroll, k runs from 5 to 18, at heights 108 to 342.
    for (int k = conditionCount - firstVisible; k < visibleRows; ++k) {
        if (k < 0) continue;
        // After a scroll such a row may still show a condition's text.
        if (scrolled) WindowTextOpaque(window, 0, 18 * k + 14, kBlankRow, 7, 7);
        WindowTextOpaque(window, 0, 18 * k + 18, kBlankRow, 7, 7);
    }
    drawnFirstVisible = firstVisible;
}

// previous is set even when there is no next row. It then equals current, and the redraw that
// follows touches just that one row.
void QueryContext::MoveDown() {
    previous = current;
    if (current->next == nullptr) {
        Beep();
        return;
    }
    current = current->next;
    // One step can leave the view by one row at most, so a shift of one is enough: with 19 visible
    // rows, going from row 18 to 19 makes firstVisible 1.
    if (current->row >= firstVisible + visibleRows) ++firstVisible;
}

void QueryContext::MoveUp() {
    previous = current;
    if (current->prev == nullptr) {
        Beep();
        return;
    }
    current = current->prev;
    if (current->row < firstVisible) --firstVisible;
}

void QueryContext::PageUp() {
    previous = current;
    int moved = 0;
    while (moved < visibleRows && current->prev != nullptr) {
        current = current->prev;
        ++moved;
    }
    // A beep means that less than a page was left and the view need not change, not that the
    // cursor stood still: with five rows and the cursor on row 3, three steps reach row 0, and the
    // beep sounds.
    if (moved < visibleRows && current->row >= firstVisible) {
        Beep();
    } else {
        firstVisible = 0;
    }
}

// With 20 conditions, 19 visible rows and the cursor on row 0, the first press makes 19 steps to
// row 19 and sets firstVisible to 19. A second press finds no next row, and row 19 is still in
// view, so it beeps.
void QueryContext::PageDown() {
    previous = current;
    int moved = 0;
    while (moved < visibleRows && current->next != nullptr) {
        current = current->next;
        ++moved;
    }
    if (moved < visibleRows && current->row < firstVisible + visibleRows) {
        Beep();
    } else {
        firstVisible = static_cast<std::int16_t>(firstVisible + visibleRows);
    }
}

// Returns 0 when the query is to run, by F5 or because there are no rows, and 1 on Esc. Keys
// without a meaning here go to the current row's own editing.
int QueryContext::EnterConditions() {
    if (current == nullptr) return 0;
    ShowHint(kEntryHint);
    CursorHide();
    RedrawConditions();
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kHelpConditions);
        switch (key) {
            case kKeyEsc:
                CursorHide();
                ClearHint();
                return 1;
            case kKeyF5:
                CursorHide();
                ClearHint();
                return 0;
            case kKeyF4:
                // F4 has something to cancel just when the row is set. The row is activated again
                // afterwards to show it empty.
                if (current->isSet) {
                    current->MarkUnset();
                    current->Clear();
                    current->ActivateRow(current->row - firstVisible);
                } else {
                    Beep();
                }
                break;
            case kKeyUp:
                MoveUp();
                RedrawConditions();
                CursorShow();
                break;
            case kKeyDown:
                MoveDown();
                RedrawConditions();
                CursorShow();
                break;
            case kKeyPgUp:
                PageUp();
                RedrawConditions();
                CursorShow();
                break;
            case kKeyPgDn:
                PageDown();
                RedrawConditions();
                CursorShow();
                break;
            default:
                // A 0 from the row moves on to the next one, as Down does; on the last row
                // MoveDown beeps and the same row is activated again.
                if (current->EditKey(key) == 0) {
                    MoveDown();
                    RedrawConditions();
                }
                break;
        }
    }
}

// Condition fields are shown in any case: they are flagged beforehand and left out of the list, so
// the user cannot take them back. Fields of role 'E' are offered here, unlike in the choice of
// conditions. displayCount is counted up from its present value, which the constructor sets to 0.
int QueryContext::ChooseDisplayFields() {
    int result = 0;
    {
        FieldChoice choice("请输入您要求显", "示的表项");
        for (int f = 0; f < fieldCount; ++f) {
            if (conditionFlags[f] == '1') {
                displayFlags[f] = '1';
                ++displayCount;
            } else {
                displayFlags[f] = '0';
                choice.list->Put(fields[f].title);
            }
        }
        choice.list->Activate();
        ShowHint(kChooseHint);
        for (;;) {
            const KeyCode key = ReadKeyWithHelp(kHelpDisplayFields);
            if (key == kKeyEsc) break;
            if (choice.list->HandleKey(key) != 1) continue;
            const int f = FieldByTitle(this, choice.list->Text());
            if (f < 0) {
                ShowError(kChooserResultError);
                result = 1;
                break;
            }
            if (displayFlags[f] == '1') {
                displayFlags[f] = '0';
                --displayCount;
            } else {
                displayFlags[f] = '1';
                ++displayCount;
            }
        }
    }
    // With no condition field and nothing chosen there would be no column for the result table, so
    // this counts as failure, and RunFree stops.
    return result != 0 || displayCount == 0 ? 1 : 0;
}

int QueryContext::DisplayAllFields() {
    for (int f = 0; f < fieldCount; ++f) displayFlags[f] = '1';
    displayCount = static_cast<std::uint8_t>(displayCount + fieldCount);
    return 0;
}

int QueryContext::AskFuzzy() {
    // The answer is turned round: a result of 0 from the question gives '1', exact, and any other
    // gives '0', fuzzy. Each row receives it, whatever its type.
    const char exact = ConfirmYesNo("是否打开模糊查询开关", 1) == 0 ? '1' : '0';
    for (int k = 0; k < conditionCount; ++k) conditions[k]->SetExact(exact);
    return 0;
}
