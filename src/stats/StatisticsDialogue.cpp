// The dialogue of a statistics: the window "统计器对话窗口" that shows the
// answers step by step, and the questions of each step.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "query/Condition.h"
#include "query/QuerySupport.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "stats/Statistics.h"
#include "ui/DateField.h"
#include "ui/Help.h"
#include "ui/ListBox.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"
#include "ui/TextField.h"

using query_support::ClearHint;
using query_support::FieldByTitle;

namespace {

constexpr ErrorCode kNotGroupable = 153, kNotSummable = 154, kChooserResultError = 157,
                    kDatesOutOfOrder = 148;
constexpr int kHelpGroupField = 11, kHelpValueFields = 12, kHelpPeriod = 9, kHelpYearPeriod = 10;
constexpr int kBackground = 9, kAnswer = 12;

constexpr const char* kListHint =
    "请输入您的选择，↑、↓键移动，PageUp、PageDn键上下翻页，Home键到头，End 键到尾，Enter "
    "键完成，Esc 退出";

// The step marker: the glyph at A6B9 of the glyph file.
constexpr const char* kMarker = "\xA6\xB9";

// A list in a raised window with a prompt window below it, as every choice
// of the dialogue shows it; gone again (with the hint) when this is.
class Choice {
  public:
    // Creation leaves the list empty and inactive. Callers fill it with Put and then call Start
    // before they read any key.
    Choice(int x, int y, int width, int height, int promptX, int promptY, int promptWidth,
           const char* prompt, int listY, int cells, int rows) {
        listWindow = WindowCreate(x, y, width, height, 12, 0x81);
        WindowOpen(listWindow);
        promptWindow = WindowCreate(promptX, promptY, promptWidth, 36, 7, 0x83);
        WindowOpen(promptWindow);
        WindowTextOpaque(promptWindow, 0, 0, prompt, 12, 7);
        list = new ListBox(listWindow, 8, listY, cells, rows, 0, 7, 14, 2, 2);
    }
    // The list goes first because it was built on listWindow, which must still exist while the
    // list is taken down.
    ~Choice() {
        delete list;
        WindowDestroy(promptWindow);
        WindowDestroy(listWindow);
        ClearHint();
    }
    // The object owns the list and both windows through plain pointers, so a copy would release
    // them a second time.
    Choice(const Choice&) = delete;
    Choice& operator=(const Choice&) = delete;

    // Activates the list and shows the hint.
    void Start() {
        list->Activate();
        ShowHint(kListHint);
    }

    // Keys read with help topic helpTopic until a title is chosen: the
    // index (from 0) of the first field of context with that title; -1 after
    // Esc, or, with the error shown, when no field has it.
    int ReadField(const TableContext* context, int helpTopic) {
        for (;;) {
            const KeyCode key = ReadKeyWithHelp(helpTopic);
            if (key == kKeyEsc) return -1;
            // HandleKey gives 1 only once a choice is completed; after any other result the loop
            // reads the next key.
            if (list->HandleKey(key) != 1) continue;
            const int f = FieldByTitle(context, list->Text());
            if (f < 0) ShowError(kChooserResultError);
            return f;
        }
    }

    ListBox* list;

  private:
    Window* listWindow;
    Window* promptWindow;
};

// Keys for the field until it is completed, whose text then goes to the
// buffer, or until Esc, which leaves the buffer as it was.
bool Edit(Control* field, char* buffer, std::size_t size) {
    for (;;) {
        const KeyCode key = ReadKey();
        if (key == kKeyEsc) return false;
        if (field->HandleKey(key) == 1) {
            // The text is cut to size - 1 bytes if need be and always ends in a zero byte.
            std::snprintf(buffer, size, "%s", field->Text());
            return true;
        }
    }
}

// Only the first character of the type text counts here; a width after it, as in "A10", plays no
// part.
bool Numeric(const FieldInfo& field) { return field.type[0] == 'N' || field.type[0] == '$'; }
bool Groupable(const FieldInfo& field) { return field.type[0] == 'A' || field.type[0] == 'D'; }

}  // namespace

// --- The window ---------------------------------------------------------------

void Statistics::DrawDialogue(bool stored) {
    dialogue = WindowCreate(144, 104, 336, 126, kBackground, 2);
    WindowOpen(dialogue);
    WindowTextOpaque(dialogue, 16, 0, "━━━━━ 统计器对话窗口 ━━━━━", 15, kBackground);
    // A stored statistics already has its grouping field, so its title can be drawn at once.
    // Otherwise placeholders stand in the line until the answers are written over them. Field
    // numbers count from 1, the array from 0.
    if (stored) {
        std::string line = "按 ";
        line += fields[groupField - 1].title;
        line += " 统计   　　　";
        WindowTextOpaque(dialogue, 16, 18, line.c_str(), 14, kBackground);
    } else {
        WindowTextOpaque(dialogue, 16, 18, "按 什么内容 统计 什么内容", 14, kBackground);
    }
    WindowTextOpaque(dialogue, 16, 54, "统计时间为  什么时间范围", 14, kBackground);
    WindowTextOpaque(dialogue, 16, 90, "■请按步骤与计算机统计器对话", 15, kBackground);
}

void Statistics::Marker(int x, int y) {
    WindowTextOpaque(dialogue, x, y, kMarker, 15, kBackground);
}

// An empty text in a field 36 wide, with the background as both colours, blanks the row. This is
// how a step marker disappears once its question is answered.
void Statistics::WipeRow(int y) {
    WindowTextField(dialogue, 16, y, "", kBackground, kBackground, 36);
}

// valueFields[1] is read only when extraValues is 1, since AskValueFields does not set it
// otherwise.
void Statistics::WriteValueTitles() {
    std::string titles = fields[valueFields[0] - 1].title;
    if (extraValues == 1) {
        titles += " 和 ";
        titles += fields[valueFields[1] - 1].title;
    }
    WindowTextOpaque(dialogue, 152, 18, titles.c_str(), kAnswer, kBackground);
}

// Wiping row 72 removes the marker of the time step, which both dialogues draw at (152, 72).
void Statistics::WritePeriodName() {
    WindowTextField(dialogue, 112, 54, periodName, kAnswer, kBackground, 16);
    WipeRow(72);
}

// Keeps the numbers, from 1, of the first three date fields at most; later ones are ignored. Date
// fields at indexes 0 and 4 give dateFields 1 and 5 and a count of 2. AskPeriod and
// AskStartAndComparison rely on this count, so it must run before them.
void Statistics::CollectDateFields() {
    dateFieldCount = 0;
    for (int f = 0; f < fieldCount && dateFieldCount < 3; ++f) {
        if (fields[f].type[0] == 'D')
            dateFields[dateFieldCount++] = static_cast<std::int16_t>(f + 1);
    }
}

// Asks for everything in a fixed order, because each answer steers the next: the type of the
// grouping field decides whether a single period or a year split into periods is asked for.
// Returns 0 when all is answered and 1 as soon as a step is abandoned or fails.
int Statistics::StatisticsDialogue() {
    DrawDialogue(false);
    CollectDateFields();
    // Each early exit goes through here, so that the window is destroyed and the pointer does not
    // outlive it.
    auto leave = [&] {
        WindowDestroy(dialogue);
        dialogue = nullptr;
        return 1;
    };

    Marker(64, 36);
    if (AskGroupField() != 0) return leave();
    WindowTextOpaque(dialogue, 40, 18, fields[groupField - 1].title, kAnswer, kBackground);
    WipeRow(36);

    Marker(176, 36);
    if (AskValueFields() != 0) return leave();
    WriteValueTitles();
    WipeRow(36);
    Marker(152, 72);

    // AskGroupField accepts only types A and D, so the other branch is always a grouping by date.
    if (fields[groupField - 1].type[0] == 'A') {
        if (AskPeriod() != 0) return leave();
        WritePeriodName();
        // Without a date field AskPeriod has already set the range and switched the comparison
        // off, so no start date is asked.
        if (dateFieldCount > 0 && AskStartAndComparison(0) != 0) return leave();
    } else {
        if (AskYearPeriod() != 0) return leave();
        WritePeriodName();
        if (AskYearAndComparison(0) != 0) return leave();
    }
    WritePeriodName();
    // Must agree with the columns CreateResultTable adds. Without comparison: the label, 1 +
    // extraValues sums and one share. With it: the label, two such groups of sums and share, and a
    // change and a ratio for each value. With extraValues at 1 that is 4 or 11 columns.
    resultFieldCount =
        static_cast<std::int16_t>(Compares() ? 7 + 4 * extraValues : 3 + extraValues);
    WindowDestroy(dialogue);
    dialogue = nullptr;
    return 0;
}

// Replays the dialogue with the answers already held in the members and asks only for the dates or
// years. Unlike StatisticsDialogue it does not collect the date fields, so dateFieldCount, the
// field numbers and the period must be set before the call.
int Statistics::StoredDialogue() {
    DrawDialogue(true);
    auto leave = [&] {
        WindowDestroy(dialogue);
        dialogue = nullptr;
        return 1;
    };
    Marker(64, 36);
    WindowTextOpaque(dialogue, 40, 18, fields[groupField - 1].title, kAnswer, kBackground);
    WipeRow(36);
    Marker(176, 36);
    WriteValueTitles();
    WipeRow(36);
    Marker(152, 72);
    if (fields[groupField - 1].type[0] == 'A') {
        WritePeriodName();
        // Without a date field ReadGroups counts each record at date 0, which the range starting
        // at 0 is there to take in. No dates can be compared then, so the comparison is switched
        // off.
        if (dateFieldCount < 1) {
            compareKind = kNoPeriod;
            current[0] = {0, 1};
        } else if (AskStartAndComparison(1) != 0) {
            return leave();
        }
    } else {
        WritePeriodName();
        if (AskYearAndComparison(1) != 0) return leave();
        WritePeriodName();
    }
    WritePeriodName();
    WindowDestroy(dialogue);
    dialogue = nullptr;
    return 0;
}

// --- The fields -----------------------------------------------------------------

int Statistics::AskGroupField() {
    Choice choice(480, 72, 112, 234, 416, 306, 208, "请输入按什么内容进行统计", 18, 8, 10);
    for (int f = 0; f < fieldCount; ++f) {
        if (Groupable(fields[f]) && fields[f].role != 'E') choice.list->Put(fields[f].title);
    }
    choice.Start();
    for (;;) {
        const int f = choice.ReadField(this, kHelpGroupField);
        if (f < 0) return 1;
        groupField = static_cast<std::int16_t>(f + 1);
        // The list holds only suitable fields, but ReadField returns the first field with the
        // chosen title. If an earlier, unsuitable field has the same title, that one comes back,
        // hence the second test.
        if (Groupable(fields[f])) return 0;
        ShowError(kNotGroupable);
    }
}

int Statistics::AskValueFields() {
    Choice choice(480, 72, 112, 234, 416, 306, 208, "请输入您要进行统计的内容", 18, 8, 10);
    for (int f = 0; f < fieldCount; ++f) {
        if (Numeric(fields[f])) choice.list->Put(fields[f].title);
    }
    choice.Start();
    // Clears a second value left from an earlier answer; only a yes to the question below sets it
    // again.
    extraValues = 0;
    for (;;) {
        const int f = choice.ReadField(this, kHelpValueFields);
        if (f < 0) return 1;
        valueFields[0] = static_cast<std::int16_t>(f + 1);
        if (!Numeric(fields[f])) {
            ShowError(kNotSummable);
            continue;
        }
        // A field of role Y has its companion in the next field; the last
        // field of a table has none to offer.
        if (fields[f].role == 'Y' && f + 1 < fieldCount) {
            const std::string question = std::string("是否统计相关的") + fields[f + 1].title;
            if (ConfirmYesNo(question.c_str(), 1) != 0) {
                extraValues = 1;
                // f counts from 0 and field numbers from 1: with f at 4 the value is field 5 and
                // its companion field 6.
                valueFields[1] = static_cast<std::int16_t>(f + 2);
            }
        }
        return 0;
    }
}

// --- The time ranges ------------------------------------------------------------

int Statistics::AskPeriod() {
    if (dateFieldCount > 1) {
        // The result can be ignored: Esc there settles on the first date field, and the dialogue
        // goes on with it.
        AskDateField();
    } else if (dateFieldCount == 1) {
        dateField = dateFields[0];
    } else {
        compareKind = kNoPeriod;
        current[0] = {0, 1};
        return 0;
    }
    Choice choice(480, 72, 144, 180, 416, 252, 208, "请输入统计的时间范围", 18, 12, 7);
    // The index of the chosen name becomes periodKind and is later cast to PeriodKind, so the
    // names must stand in the order of that enumeration.
    for (const char* name : kPeriodNames) choice.list->Put(name);
    choice.Start();
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kHelpPeriod);
        if (key == kKeyEsc) return 1;
        if (choice.list->HandleKey(key) != 1) continue;
        periodKind = static_cast<std::int16_t>(choice.list->CurrentIndex());
        std::snprintf(periodName, sizeof periodName, "%s", choice.list->Text());
        return 0;
    }
}

int Statistics::AskDateField() {
    Choice choice(480, 144, 112, 100, 384, 244, 224, "请输入按哪一个时间进行统计", 10, 8, 3);
    for (int k = 0; k < dateFieldCount; ++k) choice.list->Put(fields[dateFields[k] - 1].title);
    choice.Start();
    for (;;) {
        const KeyCode key = ReadKey();
        if (key == kKeyEsc) {
            dateField = dateFields[0];
            return 1;
        }
        if (choice.list->HandleKey(key) != 1) continue;
        // The titles were put in the order of dateFields, so the list index leads straight to the
        // field number.
        dateField = dateFields[choice.list->CurrentIndex()];
        return 0;
    }
}

// Sets only range.start; the caller works out the end. The text typed stays in the shared state
// and is offered as the default next time. Returns 1 after Esc and also when the text does not
// encode as a date, with the error shown.
int Statistics::AskDate(DateRange& range, int which) {
    StatisticsShared& shared = SharedStatistics();
    Window* window = WindowCreate(160, 246, 288, 72, 7, 0x81);
    WindowOpen(window);
    if (shared.date[0] == '\0') std::snprintf(shared.date, sizeof shared.date, "1990.01.01");
    auto* field = new DateField(160 + 64, 246 + 36, 14, 2);
    field->Put(shared.date);
    field->Activate();
    WindowTextOpaque(
        window, 16, 36,
        which == 0 ? "请输入被统计数据的起始时间：" : "请输入被分析比较数据的开始时间：", 12, 7);
    const bool confirmed = Edit(field, shared.date, sizeof shared.date);
    delete field;
    WindowDestroy(window);
    if (!confirmed) return 1;
    // YYYY.MM.DD: the year from characters 1-4, the month 6-7, the day 9-10.
    const std::string date = shared.date;
    // Guards against a short text, since substr throws when it starts beyond the end; a missing
    // part becomes 0 and is left to DateEncode. "1990.01.01" gives month 1, day 1 and year 1990,
    // passed in that order.
    auto number = [&](std::size_t from, std::size_t n) {
        return from < date.size() ? std::atoi(date.substr(from, n).c_str()) : 0;
    };
    return ShowError(DateEncode(number(5, 2), number(8, 2), number(0, 4), &range.start)) != 0;
}

// With storedRun 0 the user is asked whether to compare; otherwise the stored compareKind decides
// through Compares().
int Statistics::AskStartAndComparison(int storedRun) {
    if (AskDate(current[0], 0) != 0) return 1;
    PeriodEnd(static_cast<PeriodKind>(periodKind), current[0]);
    if (storedRun == 0) {
        // The question names the period by what follows the first four bytes of its name. The
        // length test keeps a shorter name from being read past its end.
        const std::string question = std::string("是否需要和某") +
                                     (std::strlen(periodName) >= 4 ? periodName + 4 : "") +
                                     "相比较";
        if (ConfirmYesNo(question.c_str(), 0) != 1) {
            compareKind = kNoPeriod;
            return 0;
        }
    } else if (!Compares()) {
        return 0;
    }
    for (;;) {
        if (AskDate(earlier[0], 1) != 0) return 1;
        // The period compared with may not start later than the current one; the same start is
        // allowed. Only a wrong order repeats the question, while Esc or an invalid date ends it.
        if (earlier[0].start <= current[0].start) break;
        ShowError(kDatesOutOfOrder);
    }
    // Both ranges have the same kind of period, so that their sums are comparable.
    compareKind = periodKind;
    PeriodEnd(static_cast<PeriodKind>(compareKind), earlier[0]);
    return 0;
}

int Statistics::AskYearPeriod() {
    Choice choice(400, 180, 176, 90, 384, 270, 208, "请输入统计的时间范围", 18, 16, 2);
    choice.list->Put(kYearMonthsName);
    choice.list->Put(kYearQuartersName);
    choice.Start();
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kHelpYearPeriod);
        if (key == kKeyEsc) return 1;
        if (choice.list->HandleKey(key) != 1) continue;
        std::snprintf(periodName, sizeof periodName, "%s", choice.list->Text());
        // The answer is recognised by its text, not by its place in the list. A periodsPerYear
        // other than 0 also makes Compute take the path through SumByYearPeriods.
        const bool months = std::strcmp(periodName, kYearMonthsName) == 0;
        periodsPerYear = months ? 12 : 4;
        periodKind = months ? kMonth : kQuarter;
        return 0;
    }
}

// Works like AskDate, with a remembered year of its own, and sets range.start to 1 January of that
// year.
int Statistics::AskYear(DateRange& range) {
    StatisticsShared& shared = SharedStatistics();
    Window* window = WindowCreate(160, 246, 256, 72, 7, 0x81);
    WindowOpen(window);
    if (shared.year[0] == '\0') std::snprintf(shared.year, sizeof shared.year, "1900");
    auto* field = new TextField(160 + 64, 246 + 36, 4, 14, 1);
    field->Put(shared.year);
    field->Activate();
    WindowTextOpaque(window, 16, 36, "请输入年份：", 12, 7);
    const bool confirmed = Edit(field, shared.year, sizeof shared.year);
    delete field;
    WindowDestroy(window);
    if (!confirmed) return 1;
    return ShowError(DateEncode(1, 1, std::atoi(shared.year), &range.start)) != 0;
}

int Statistics::AskYearAndComparison(int storedRun) {
    if (AskYear(current[0]) != 0) return 1;
    // AskYear has set only the start of the first range; this call works on the whole array, one
    // range for each month or quarter, and on the row labels.
    YearRanges(periodsPerYear, current, labels);
    if (storedRun == 0) {
        if (ConfirmYesNo("是否需要和某年相比较", 0) != 1) {
            compareKind = kNoPeriod;
            return 0;
        }
    } else if (!Compares()) {
        return 0;
    }
    for (;;) {
        if (AskYear(earlier[0]) != 0) return 1;
        if (earlier[0].start <= current[0].start) break;
        ShowError(kDatesOutOfOrder);
    }
    // Each row shows the same month or quarter of both years, so the labels from the first call
    // stay and none are passed here.
    YearRanges(periodsPerYear, earlier, nullptr);
    if (storedRun == 0) compareKind = periodKind;
    return 0;
}

// --- The selection --------------------------------------------------------------

int Statistics::ConditionEntry(bool chooseFields) {
    OpenConditionWindow();
    int result = 1;
    if ((!chooseFields || ChooseConditionFields() == 0) && CreateConditions() == 0 &&
        EnterCreatedConditions() == 0) {
        if (HasTextCondition()) AskFuzzy();
        result = 0;
    }
    CloseConditionWindow();
    return result;
}

int Statistics::SelectRecords() {
    DisplayAllFields();
    if (CreateQueryTable() != 0) return 1;
    return RunScan();
}

// Any answer but yes goes straight to the selection; an abandoned condition entry ends the
// statistics step with 1.
int Statistics::AskConditions() {
    if (ConfirmYesNo("对被统计的数据还有无其它条件", 0) == 1 && ConditionEntry(true) != 0) return 1;
    return SelectRecords();
}

int Statistics::StoredConditions() {
    if (conditionCount > 0 && ConditionEntry(false) != 0) return 1;
    return SelectRecords();
}
