// The condition rows of a query: one row of the conditions window per field
// that carries a condition, in the table order of the fields. Three kinds
// (text, number, date) behind one interface, so that the entry loop, the
// scan and the statistics need not know which kind a row is.
//
// The slot order of the virtual operations is fixed, since the statistics
// reuse the rows unchanged: destroy, DrawRow, ActivateRow, EditKey,
// MatchText, MatchNumber, MatchDate, Clear, Parse, Kind, SetExact. The base
// gives every operation a do-nothing version; its matchers return 0.
//
// A row draws itself in the conditions window: screen row r (0..18) has its
// text at window-relative y = 18r + 14; the row pointer or two blanks at
// x 0, the label at x 16, the input (or the two dates) at x 128. Its input
// control exists only while the row is current (ActivateRow); DrawRow
// closes it, so text typed and not confirmed with Enter is dropped.
#pragma once

#include <cstdint>

#include "screen/Keyboard.h"

struct Window;
class TextField;
class NumberField;
class DateField;

constexpr int kConditionTerms = 5;       // terms of one text or number row
constexpr int kConditionInputSize = 41;  // 40 bytes the controls allow, and the NUL
constexpr int kConditionLabelSize = 13;  // 12 bytes and the NUL
constexpr int kDateTextSize = 11;        // YYYY.MM.DD and the NUL

class Condition {
  public:
    // label: two blanks, the title padded with blanks to 8 bytes, ": ".
    // Precondition: title is at most 8 bytes (4 Chinese characters); a longer
    // one is cut. The derived constructors end with their own Clear.
    Condition(Window* window, int row, const char* title);
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    virtual ~Condition();
    virtual void DrawRow(int screenRow);
    virtual void ActivateRow(int screenRow);
    // 1 while the row keeps editing, 0 once an input is confirmed.
    virtual int EditKey(KeyCode key);
    virtual int MatchText(const char* value);
    virtual int MatchNumber(double value);
    virtual int MatchDate(std::int32_t day);
    virtual void Clear();
    // Turns the confirmed input into terms: 0, or 1 after an error was shown.
    virtual int Parse();
    // '1' text, '2' number, '3' date.
    virtual char Kind();
    virtual void SetExact(char exact);

    // Unsets the row (F4): two blanks for the mark, isSet 0.
    void MarkUnset();

    char label[kConditionLabelSize];
    std::int16_t isSet = 0;       // 1 once an input was confirmed with Enter; 0 after F4
    std::int16_t editorOpen = 0;  // 1 while the row's input control exists
    Condition* next = nullptr;    // rows in table order; null at the ends
    Condition* prev = nullptr;
    Window* window;    // the conditions window
    std::int16_t row;  // index among all rows, from 0
    // 1 once the whole label stands on the screen; afterwards only its mark
    // is drawn. Text and number rows clear it in Clear; date rows do not.
    std::uint8_t labelDrawn = 0;

  protected:
    // The pointer glyph (current) or two blanks at x 0, and the label or its
    // mark at x 16, of the row at window-relative y.
    void DrawHead(int y, bool current);
    // Confirms an input: the mark becomes the set glyph; a row already set
    // keeps it and sounds the alarm.
    void MarkSet();

    // The rows of one input (text and number): closing the input control,
    // drawing the row with its confirmed input, making the control on the
    // current row (text colour 14 on background), and handing it a key (on
    // completion its text is confirmed into input, of size bytes).
    template <class Field>
    void CloseInput(Field*& editor);
    template <class Field>
    void DrawInputRow(Field*& editor, int screenRow, const char* input);
    template <class Field>
    void ActivateInputRow(Field*& editor, int screenRow, const char* input, int background);
    template <class Field>
    int EditInputKey(Field*& editor, char* input, std::size_t size, KeyCode key);
};

struct TextTerm {
    char text[kConditionInputSize];
    char connector;  // '&', '|' or 0: joins this term to the next
    char negate;     // '#' or 0
};

// Fields of type 'A'. Terms are runs of characters joined by '&' and '|';
// '#' anywhere in a term negates it; blanks and control characters are
// dropped. A term matches a value that contains it (exact '0') or equals it
// (exact '1'); the terms combine strictly from left to right.
class TextCondition final : public Condition {
  public:
    TextCondition(Window* window, int row, const char* title);
    ~TextCondition() override;

    void DrawRow(int screenRow) override;
    void ActivateRow(int screenRow) override;
    int EditKey(KeyCode key) override;
    int MatchText(const char* value) override;
    void Clear() override;
    int Parse() override;
    char Kind() override { return '1'; }
    void SetExact(char value) override { exact = value; }

    std::int16_t termCount = 0;  // connectors found by the last Parse
    char exact = '0';
    TextField* editor = nullptr;
    TextTerm terms[kConditionTerms];
    char input[kConditionInputSize];  // the text the user confirmed
};

struct NumberTerm {
    char relation;   // '=', '#', '<', '>', '/' (>=), '\' (<=), or 0 for none
    char connector;  // '&', '|' or 0
    double value;
};

// Fields of type 'N', '$' and 'S'. Each term is a relation and a
// non-negative decimal number; '&' and '|' join terms; every other
// character is ignored. A term without a relation accepts every value.
class NumberCondition final : public Condition {
  public:
    NumberCondition(Window* window, int row, const char* title);
    ~NumberCondition() override;

    void DrawRow(int screenRow) override;
    void ActivateRow(int screenRow) override;
    int EditKey(KeyCode key) override;
    int MatchNumber(double value) override;
    void Clear() override;
    int Parse() override;
    char Kind() override { return '2'; }

    std::int16_t termCount = 0;
    NumberField* editor = nullptr;
    NumberTerm terms[kConditionTerms];
    char input[kConditionInputSize];
};

// Fields of type 'D': a range of two dates, both inclusive.
class DateCondition final : public Condition {
  public:
    DateCondition(Window* window, int row, const char* title);
    ~DateCondition() override;

    void DrawRow(int screenRow) override;
    void ActivateRow(int screenRow) override;
    int EditKey(KeyCode key) override;
    int MatchDate(std::int32_t day) override;
    // Both dates become today's.
    void Clear() override;
    int Parse() override;
    char Kind() override { return '3'; }

    char fromText[kDateTextSize];
    char toText[kDateTextSize];
    DateField* fromEditor = nullptr;
    DateField* toEditor = nullptr;
    std::int32_t from = 0;  // engine day numbers, set by Parse
    std::int32_t to = 0;
    std::int16_t editingTo = 0;  // 0 while the first date has the focus, 1 the second

  private:
    void CloseEditors();
};
