// The record entry form: the fields of one table as a vertical form, one
// line per field with its title, a colon and the value, built at run time
// from the table's structure and the field dictionary ENGCH. The market
// entry and modify actions and the record grid are made from it.
//
// What the dictionary's role letter makes of a field here:
//   X  derived after editing from its code table (not editable)
//   M  not shown, but written back like every other field
//   A  computed from two other fields when the record buffer is filled
//   G  picked from its code table with Ins (green), checked against it
//   Z  the same, the value being field 1 of the code table; a value that is
//      not there may be added to it
//   P  "％" after the value
// Every other letter makes a plain editable field. Fields whose name begins
// with "Explain" are not part of the form; formula positions count only the
// fields kept.
//
// Every engine result goes through ShowError; the first nonzero one sets
// `failed`, after which every operation returns at once. A refusal while the
// record is finished or saved is the exception: the typed record is never
// lost to it (KeepAfterRefusal), the user corrects it or leaves.
#pragma once

#include <cstdint>
#include <string>

#include "store/Engine.h"

class Control;
class TextField;
class NumberField;
class DateField;
class LookupDialog;

constexpr int kFormMaxFields = 35;

struct FormField {
    char name[25] = {};             // FieldName
    char role = 0;                  // ENGCH field 2
    std::int16_t codeTable = 0;     // ENGCH field 3: registry index of the code table
    std::uint8_t fieldNo = 0;       // field number in the table, from 1
    char formula[7] = {};           // ENGCH field 4 as numbers (letter − 64), 0-terminated
    char title[9] = {};             // ENGCH field 5
    char type = 0;                  // A, N, $, D or S
    std::uint8_t width = 0;         // input width in cells: An → n, N $ D → 10, S → 6
    std::int16_t displayWidth = 0;  // max(width, 8), the grid's column width
    // The value as text. Alpha texts never exceed width bytes and never end
    // in half a Chinese character; number texts are kept whole as loaded, so
    // that a value wider than its line is not changed unless it is edited.
    std::string text;
    // The numeric value, by type: N and $ number, D date (day number), S
    // shortValue. Set from the text when editing ends, by LoadRecord, by
    // derivation and by computation.
    double number = 0;
    std::int32_t date = 0;
    std::int16_t shortValue = 0;
    // A field of type N, $, D or S with no value: an empty text, a blank
    // field read from a table, a quotient without a divisor. It is left
    // blank in the record buffer.
    bool blank = true;
};

class RecordForm {
  public:
    RecordForm();
    ~RecordForm();
    RecordForm(const RecordForm&) = delete;
    RecordForm& operator=(const RecordForm&) = delete;

    // Opens the registry table and CODETRAN with a record buffer each and
    // builds the descriptors; draws the form panel unless noPanel is set.
    // The owner sets x, y, width, height and rowsLimit first.
    void Open(int tableIndex, int noPanel);
    // Every text empty; with withToday the dates become today's date.
    void ClearValues(int withToday);
    // Positions the table on record index + 1 (index from 0).
    void GotoRecord(std::int32_t index);
    // Reads the current record into all texts and values.
    void LoadRecord();
    // The editing loop: 1 save, 0 do not save (also after a failure), 2 leave.
    // A value refused at Esc is shown and the loop goes on with the texts as
    // typed; y in the prompt then goes back to editing.
    // Closing the window while the form runs asks the save prompt as Esc
    // does: n ends the run, Esc or Enter goes back to the form, and y
    // answers 1 with closeAfterSave set, for the caller to end the run
    // (EndRunAtClose) once the record is stored.
    int RunForm();
    // Writes every field into the record buffer, computing role A first.
    void FillRecordBuffer();

    bool Failed() const { return failed != 0; }
    int FieldCount() const { return fieldCount; }
    const FormField& Field(int position) const { return fields[position]; }
    int EditableCount() const { return editableCount; }
    int Row() const { return row; }
    int Top() const { return top; }

  protected:
    // Shows a nonzero code, sets failed and answers true.
    bool Fail(ErrorCode code);
    // After the engine refused the record being finished or saved (the
    // refusal has been shown): clears failed, so that the form goes on with
    // every typed text, and answers whether there was a refusal. Tables and
    // buffers stay open and usable after a refused call.
    bool KeepAfterRefusal();
    int Current() const { return editable[top + row]; }
    int LineY(int line) const { return y + 8 + 18 * line; }
    void DrawLine(int line);
    void DrawPage();
    void EditLine();
    void CommitLine();
    void DestroyControl();
    void Translate(FormField& field);
    void Pick(FormField& field);
    void Finish();
    void CheckCodeTable(FormField& field);
    void Derive(FormField& field);
    int NotFoundMessage(const FormField& field);
    int SavePrompt();
    void ReadField(RecordHandle source, int sourceField, FormField& field);
    void Compute(FormField& field);
    void KeepOtherFields();
    void CloseTable();
    bool OpenTable();

    bool closeAfterSave = false;  // RunForm's 1 answered a close of the window
    std::uint8_t opened = 0;
    std::int16_t fieldCount = 0;
    FormField fields[kFormMaxFields];
    std::int16_t tableIndex = 0;
    TableHandle table = 0;
    RecordHandle record = 0;
    bool tableOpen = false, recordOpen = false;
    TableHandle transTable = 0;
    RecordHandle transRecord = 0;
    bool transTableOpen = false, transRecordOpen = false;
    TableHandle auxTable = 0;
    RecordHandle auxRecord = 0;
    std::int16_t editableCount = 0;
    std::int16_t visibleRows = 0;
    std::int16_t editable[kFormMaxFields] = {};
    std::int16_t row = 0;
    std::int16_t top = 0;
    Control* control = nullptr;
    TextField* textField = nullptr;
    NumberField* numberField = nullptr;
    DateField* dateField = nullptr;
    LookupDialog* lookup = nullptr;
    std::uint8_t failed = 0;
    std::int16_t x = 0, y = 0, width = 0, height = 0;
    std::int16_t rowsLimit = 0;

    // Fields of the table the form does not keep ("Explain…"): their number
    // and type letter, so that filling the buffer leaves their values alone.
    struct OtherField {
        std::uint8_t fieldNo;
        char type;
    };
    OtherField others[kFormMaxFields] = {};
    std::int16_t otherCount = 0;
};
