#include "query/Condition.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/CivilDate.h"
#include "platform/Machine.h"
#include "screen/Window.h"
#include "store/Engine.h"
#include "ui/DateField.h"
#include "ui/Message.h"
#include "ui/NumberField.h"
#include "ui/TextField.h"

namespace {

constexpr int kFg = 0, kBg = 7;
constexpr int kInputX = 128;     // the input, or the first date
constexpr int kInputCells = 41;  // the input and the blanks after it
constexpr int kEditorCapacity = 40;
constexpr int kSeparatorX = 224, kToX = 256, kDateTailX = 352;
constexpr const char* kPointer = "\xA6\xBC";  // the row pointer and the date separator
constexpr const char* kSetMark = "\xA5\xFA";
constexpr const char* kDateTail = "                ";  // 16 blanks after the second date
constexpr ErrorCode kTooManyTerms = 147, kDatesInWrongOrder = 148;

int RowY(int screenRow) { return 18 * screenRow + 14; }

// Where a row's control goes on the screen; the control snaps it to its
// 18-pixel text row, which lies over the passive text of the row.
int EditorY(const Window* window, int screenRow) { return window->y + 18 * (screenRow + 1) + 6; }

void CopyText(char* destination, std::size_t size, const char* source) {
    std::snprintf(destination, size, "%s", source == nullptr ? "" : source);
}

bool IsHigh(char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; }

// Whether term occurs in value starting on a character boundary, so that the
// second byte of one Chinese character and the first of the next never pass
// for a character of the term. The empty term occurs everywhere.
//
// Characters pair high bytes from the start of each run of them (a byte
// below 0x80 stands alone), so a place is a boundary when an even number of
// high bytes runs up to it.
bool Contains(const char* value, const char* term) {
    if (term[0] == '\0') return true;
    // From one character boundary to the next: a high byte pairs with the
    // byte after it, whatever that is (but the end).
    for (const char* at = value; *at != '\0'; at += IsHigh(at[0]) && at[1] != '\0' ? 2 : 1) {
        if (at[0] != term[0]) continue;
        // Terms and values are a few bytes long: compared here, not by a call.
        std::size_t same = 1;
        while (term[same] != '\0' && at[same] == term[same]) ++same;
        if (term[same] == '\0') return true;
    }
    return false;
}

// Combines the term results strictly from left to right, without precedence:
// acc = r0 c0 r1, then acc = acc c(i-1) ri. A term whose result cannot
// change acc is not evaluated.
template <typename Term, typename Test>
int Combine(const Term* terms, int termCount, Test test) {
    int acc = test(terms[0]);
    for (int i = 1; i <= termCount; ++i) {
        if (terms[i - 1].connector == '&') {
            if (acc) acc = test(terms[i]);
        } else if (!acc) {
            acc = test(terms[i]);
        }
    }
    return acc;
}

// The decimal number of `count` characters from text, read as far as they
// are digits.
int DigitsValue(const char* text, int count) {
    int value = 0;
    for (int i = 0; i < count && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// A date text YYYY.MM.DD as an engine day number: the year is its first
// four characters, the month the two after the first full stop, the day the
// two after the second.
ErrorCode EncodeDateText(const char* text, std::int32_t* day) {
    const int year = DigitsValue(text, 4);
    const char* firstStop = std::strchr(text, '.');
    const char* secondStop = firstStop != nullptr ? std::strchr(firstStop + 1, '.') : nullptr;
    const int month = firstStop != nullptr ? DigitsValue(firstStop + 1, 2) : 0;
    const int dayOfMonth = secondStop != nullptr ? DigitsValue(secondStop + 1, 2) : 0;
    return DateEncode(month, dayOfMonth, year, day);
}

void TodayText(char* text) {
    const platform::CivilDate today =
        platform::CivilFromDays(platform::DaysOfClock(platform::TheMachine().clock->Now()));
    char formatted[32];
    std::snprintf(formatted, sizeof formatted, "%04d.%02d.%02d", today.year, today.month,
                  today.day);
    std::memcpy(text, formatted, kDateTextSize - 1);
    text[kDateTextSize - 1] = '\0';
}

}  // namespace

// --- Condition ---------------------------------------------------------------

Condition::Condition(Window* window, int row, const char* title)
    : window(window), row(static_cast<std::int16_t>(row)) {
    char name[9];
    CopyText(name, sizeof name, title);
    std::snprintf(label, sizeof label, "  %-8s: ", name);
}

Condition::~Condition() = default;
void Condition::DrawRow(int) {}
void Condition::ActivateRow(int) {}
int Condition::EditKey(KeyCode) { return 1; }
int Condition::MatchText(const char*) { return 0; }
int Condition::MatchNumber(double) { return 0; }
int Condition::MatchDate(std::int32_t) { return 0; }
void Condition::Clear() {}
int Condition::Parse() { return 0; }
char Condition::Kind() { return 0; }
void Condition::SetExact(char) {}

void Condition::DrawHead(int y, bool current) {
    WindowTextOpaque(window, 0, y, current ? kPointer : "  ", kFg, kBg);
    if (labelDrawn) {
        const char mark[3] = {label[0], label[1], '\0'};
        WindowTextOpaque(window, 16, y, mark, kFg, kBg);
    } else {
        WindowTextOpaque(window, 16, y, label, kFg, kBg);
        labelDrawn = 1;
    }
}

void Condition::MarkSet() {
    if (isSet) {
        Beep();
        return;
    }
    label[0] = kSetMark[0];
    label[1] = kSetMark[1];
    isSet = 1;
}

void Condition::MarkUnset() {
    label[0] = label[1] = ' ';
    isSet = 0;
}

template <class Field>
void Condition::CloseInput(Field*& editor) {
    delete editor;
    editor = nullptr;
    editorOpen = 0;
}

template <class Field>
void Condition::DrawInputRow(Field*& editor, int screenRow, const char* input) {
    CloseInput(editor);
    DrawHead(RowY(screenRow), false);
    WindowTextField(window, kInputX, RowY(screenRow), input, kFg, kBg, kInputCells);
}

template <class Field>
void Condition::ActivateInputRow(Field*& editor, int screenRow, const char* input,
                                 int background) {
    CloseInput(editor);
    DrawHead(RowY(screenRow), true);
    editor = new Field(window->x + 136, EditorY(window, screenRow), kEditorCapacity, 14,
                       background);
    editor->Put(input);
    editor->Activate();
    editorOpen = 1;
}

template <class Field>
int Condition::EditInputKey(Field*& editor, char* input, std::size_t size, KeyCode key) {
    if (editor == nullptr) return 1;
    editor->Activate();
    if (editor->HandleKey(key) == 0) return 1;
    CopyText(input, size, editor->Text());
    MarkSet();
    CloseInput(editor);
    return 0;
}

// --- TextCondition -----------------------------------------------------------

TextCondition::TextCondition(Window* window, int row, const char* title)
    : Condition(window, row, title) {
    TextCondition::Clear();
}

TextCondition::~TextCondition() { CloseInput(editor); }

void TextCondition::DrawRow(int screenRow) { DrawInputRow(editor, screenRow, input); }

void TextCondition::ActivateRow(int screenRow) {
    ActivateInputRow(editor, screenRow, input, 1);
}

int TextCondition::EditKey(KeyCode key) { return EditInputKey(editor, input, sizeof input, key); }

void TextCondition::Clear() {
    std::memset(input, 0, sizeof input);
    std::memset(terms, 0, sizeof terms);
    termCount = 0;
    exact = '0';
    labelDrawn = 0;
}

int TextCondition::Parse() {
    std::memset(terms, 0, sizeof terms);
    termCount = 0;
    std::size_t length = 0;  // of the current term's text
    for (const char* p = input; *p != '\0'; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if ((c < 0x21 || c > 0x7E) && (c & 0x80) == 0) continue;
        if (c == '|' || c == '&') {
            terms[termCount].connector = static_cast<char>(c);
            if (termCount == kConditionTerms - 1) {
                ShowError(kTooManyTerms);
                return 1;
            }
            ++termCount;
            length = 0;
        } else if (c == '#') {
            terms[termCount].negate = '#';
        } else if (length + 1 < sizeof terms[termCount].text) {
            terms[termCount].text[length++] = static_cast<char>(c);
        }
    }
    return 0;
}

int TextCondition::MatchText(const char* value) {
    return Combine(terms, termCount, [&](const TextTerm& term) {
        const bool hit =
            exact == '1' ? std::strcmp(value, term.text) == 0 : Contains(value, term.text);
        return (term.negate == '#') != hit ? 1 : 0;
    });
}

// --- NumberCondition ---------------------------------------------------------

NumberCondition::NumberCondition(Window* window, int row, const char* title)
    : Condition(window, row, title) {
    NumberCondition::Clear();
}

NumberCondition::~NumberCondition() { CloseInput(editor); }

void NumberCondition::DrawRow(int screenRow) { DrawInputRow(editor, screenRow, input); }

void NumberCondition::ActivateRow(int screenRow) {
    ActivateInputRow(editor, screenRow, input, 3);
}

int NumberCondition::EditKey(KeyCode key) { return EditInputKey(editor, input, sizeof input, key); }

void NumberCondition::Clear() {
    std::memset(input, 0, sizeof input);
    std::memset(terms, 0, sizeof terms);
    termCount = 0;
    labelDrawn = 0;
}

// The number of a term is read from its digits as one decimal text: the
// digits before the first full stop are the integer part and all digits
// after it the fraction, however many there are, so that neither part can
// overflow into a different number. Later full stops are ignored.
int NumberCondition::Parse() {
    std::memset(terms, 0, sizeof terms);
    termCount = 0;
    char number[kConditionInputSize + 2];
    std::size_t length = 0;
    bool fraction = false;
    char pending = ' ';
    auto storeValue = [&] {
        number[length] = '\0';
        terms[termCount].value = length == 0 ? 0.0 : std::strtod(number, nullptr);
        length = 0;
        fraction = false;
    };
    for (const char* p = input; *p != '\0'; ++p) {
        const char c = *p, n = p[1];
        NumberTerm& term = terms[termCount];
        if (c == '#' || c == '<') {
            if (n == '=') {
                pending = '<';
            } else {
                term.relation = c;
            }
        } else if (c == '>') {
            if (n == '=') {
                pending = '>';
            } else {
                term.relation = '>';
            }
        } else if (c == '=') {
            if (pending == ' ') {
                term.relation = '=';
            } else {
                term.relation = pending == '>' ? '/' : '\\';
                pending = ' ';
            }
        } else if (c == '.') {
            if (!fraction && length + 1 < sizeof number) {
                number[length++] = '.';
                fraction = true;
            }
        } else if (c >= '0' && c <= '9') {
            if (length + 1 < sizeof number) number[length++] = c;
        } else if (c == '&' || c == '|') {
            term.connector = c;
            storeValue();
            if (termCount == kConditionTerms - 1) {
                ShowError(kTooManyTerms);
                return 1;
            }
            ++termCount;
        }
    }
    storeValue();
    return 0;
}

int NumberCondition::MatchNumber(double value) {
    return Combine(terms, termCount, [&](const NumberTerm& term) {
        switch (term.relation) {
            case '=':
                return value == term.value ? 1 : 0;
            case '#':
                return value != term.value ? 1 : 0;
            case '<':
                return value < term.value ? 1 : 0;
            case '>':
                return value > term.value ? 1 : 0;
            case '/':
                return value >= term.value ? 1 : 0;
            case '\\':
                return value <= term.value ? 1 : 0;
            default:
                return 1;
        }
    });
}

// --- DateCondition -----------------------------------------------------------

DateCondition::DateCondition(Window* window, int row, const char* title)
    : Condition(window, row, title) {
    DateCondition::Clear();
}

DateCondition::~DateCondition() { CloseEditors(); }

// A row left while its second date had the focus starts again at the first:
// the first date was confirmed already and stays.
void DateCondition::CloseEditors() {
    delete fromEditor;
    delete toEditor;
    fromEditor = toEditor = nullptr;
    editingTo = 0;
    editorOpen = 0;
}

void DateCondition::DrawRow(int screenRow) {
    CloseEditors();
    const int y = RowY(screenRow);
    DrawHead(y, false);
    WindowTextOpaque(window, kInputX, y, fromText, kFg, kBg);
    WindowTextOpaque(window, kSeparatorX, y, kPointer, kFg, kBg);
    WindowTextOpaque(window, kToX, y, toText, kFg, kBg);
    WindowTextOpaque(window, kDateTailX, y, kDateTail, kFg, kBg);
}

void DateCondition::ActivateRow(int screenRow) {
    CloseEditors();
    const int y = RowY(screenRow);
    DrawHead(y, true);
    WindowTextOpaque(window, kSeparatorX, y, kPointer, kFg, kBg);
    toEditor = new DateField(window->x + 264, EditorY(window, screenRow), 14, 2);
    toEditor->Put(toText);
    fromEditor = new DateField(window->x + 136, EditorY(window, screenRow), 14, 2);
    fromEditor->Put(fromText);
    WindowTextOpaque(window, kDateTailX, y, kDateTail, kFg, kBg);
    fromEditor->Activate();
    editorOpen = 1;
}

int DateCondition::EditKey(KeyCode key) {
    if (editingTo == 0) {
        if (fromEditor == nullptr) return 1;
        fromEditor->Activate();
        if (fromEditor->HandleKey(key) == 0) return 1;
        CopyText(fromText, sizeof fromText, fromEditor->Text());
        editingTo = 1;
        fromEditor->Deactivate();
        toEditor->Activate();
        return 1;
    }
    if (toEditor == nullptr) return 1;
    if (toEditor->HandleKey(key) == 0) return 1;
    CopyText(toText, sizeof toText, toEditor->Text());
    MarkSet();
    CloseEditors();
    return 0;
}

void DateCondition::Clear() {
    TodayText(fromText);
    TodayText(toText);
}

int DateCondition::Parse() {
    if (ShowError(EncodeDateText(fromText, &from)) != 0) return 1;
    if (ShowError(EncodeDateText(toText, &to)) != 0) return 1;
    if (from > to) {
        ShowError(kDatesInWrongOrder);
        return 1;
    }
    return 0;
}

int DateCondition::MatchDate(std::int32_t day) { return from <= day && day <= to ? 1 : 0; }
