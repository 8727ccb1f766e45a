// Stored statistics: the parameters of a named statistics in STACOND, its
// record selection in SSEACOND.
//
// STACOND records: field 1 short, the registry index of the table; field 2
// alpha, the name; field 3 groupField, periodKind, compareKind; field 4
// extraValues, valueFields[0], valueFields[1], resultFieldCount; field 5
// dateField, dateFieldCount, periodsPerYear. Each parameter is one
// character of code 65 + its value ('A' for 0, '@' for -1).
#include <cstdio>
#include <cstring>

#include "query/StoredQuery.h"
#include "stats/RecordTable.h"
#include "stats/Statistics.h"
#include "store/Registry.h"
#include "ui/Message.h"

namespace {

// The second code is shown both when no record matches and when a found record fails the checks of
// DecodeStored.
constexpr ErrorCode kEndOfTable = 101, kNoStoredStatistics = 151;
constexpr int kTableField = 1, kNameField = 2, kGroupField = 3, kValueField = 4, kDateField = 5;
constexpr int kReadBuffer = 128;  // what a stored text is read back with

// A periodsPerYear of 12 becomes 'M' and one of 4 becomes 'E'. The result must not be 0, which
// would end the text early; only a value of -65 gives that among small numbers.
char Code(int value) { return static_cast<char>(65 + value); }
// The cast keeps codes above 127 positive where plain char is signed: 200 gives 135, not a
// negative number. No range is checked here; DecodeStored does that.
int Value(char code) { return static_cast<unsigned char>(code) - 65; }

// From the first record of STACOND on, the first of (tableIndex, name),
// read into the buffer: 0 with *found set or cleared, or the engine error.
ErrorCode FindStored(RecordTable& stacond, int tableIndex, const char* name, bool* found) {
    *found = false;
    // Errors are returned unshown, because both callers wrap this function in ShowError.
    if (ErrorCode e = RecordFirst(stacond.table)) return e;
    return FindDefinition(stacond.table, stacond.record, tableIndex, name, found);
}

// Only the type letter counts. A short field ('S') is not accepted as a value field.
bool Numeric(const FieldInfo& field) { return field.type[0] == 'N' || field.type[0] == '$'; }

}  // namespace

// The answer in overwrite decides whether SaveStored looks for a record to replace or appends at
// once. A nonzero result from the question ends the save before anything is written.
void Statistics::SaveAsNamed() {
    int overwrite = 0;
    if (AskDefinitionName(&overwrite, kTableSSeaCond) != 0) return;
    SaveStored(overwrite);
}

// The record selection is stored first, and a failure there leaves STACOND untouched.
int Statistics::SaveStored(int overwrite) {
    if (StoreDefinition(overwrite, kTableSSeaCond) != 0) return 1;
    RecordTable stacond;
    if (stacond.Open(TableName(kTableStaCond)) != 0) return 1;
    bool found = false;
    if (overwrite) {
        if (ShowError(FindStored(stacond, tableIndex, queryName, &found)) != 0) return 1;
        // Not there: appended, never written over the record the search
        // ended on.
        if (!found && ShowError(RecordBufferEmpty(stacond.record)) != 0) return 1;
    }
    // The order of the characters is the contract with DecodeStored, which reads them back by
    // position.
    const char group[4] = {Code(groupField), Code(periodKind), Code(compareKind), '\0'};
    // With no extra value, value fields 5 and -1 and 3 result fields, the text is "AF@D".
    const char value[5] = {Code(extraValues), Code(valueFields[0]), Code(valueFields[1]),
                           Code(resultFieldCount), '\0'};
    const char date[4] = {Code(dateField), Code(dateFieldCount), Code(periodsPerYear), '\0'};
    const RecordHandle record = stacond.record;
    if (ShowError(PutShort(record, kTableField, tableIndex)) != 0 ||
        ShowError(PutAlpha(record, kNameField, queryName)) != 0 ||
        ShowError(PutAlpha(record, kGroupField, group)) != 0 ||
        ShowError(PutAlpha(record, kValueField, value)) != 0 ||
        ShowError(PutAlpha(record, kDateField, date)) != 0)
        return 1;
    // RecordUpdate is given no record number and works on the table's current record, so nothing
    // may move the table between the search and this call.
    const ErrorCode written =
        found ? RecordUpdate(stacond.table, record) : RecordAppend(stacond.table, record);
    if (ShowError(written) != 0) return 1;
    if (ShowError(RecordBufferEmpty(record)) != 0) return 1;
    return stacond.Close();
}

// The selection is loaded before the parameters, and DecodeStored then checks the parameters
// against fields and fieldCount.
int Statistics::LoadStored(const char* name) {
    if (LoadDefinition(name, kTableSSeaCond) != 0) return 1;
    RecordTable stacond;
    if (stacond.Open(TableName(kTableStaCond)) != 0) return 1;
    bool found = false;
    if (ShowError(FindStored(stacond, tableIndex, name, &found)) != 0) return 1;
    // A missing record is not an engine error: FindStored returns 0 for it, so the message has to
    // be raised here.
    if (!found) {
        ShowError(kNoStoredStatistics);
        return 1;
    }
    char group[kReadBuffer], value[kReadBuffer], date[kReadBuffer];
    if (ShowError(GetAlpha(stacond.record, kGroupField, sizeof group, group)) != 0 ||
        ShowError(GetAlpha(stacond.record, kValueField, sizeof value, value)) != 0 ||
        ShowError(GetAlpha(stacond.record, kDateField, sizeof date, date)) != 0)
        return 1;
    if (DecodeStored(group, value, date) != 0) return 1;
    return stacond.Close();
}

// The parameters are decoded into locals and assigned only after the whole set has passed, so a
// refused record never leaves a mixture of old and new values in them.
int Statistics::DecodeStored(const char* group, const char* value, const char* date) {
    auto refuse = [] {
        ShowError(kNoStoredStatistics);
        return 1;
    };
    // The fixed positions read below need these lengths. Longer texts pass, and their further
    // characters are ignored.
    if (std::strlen(group) < 3 || std::strlen(value) < 4 || std::strlen(date) < 3) return refuse();
    const int g = Value(group[0]), kind = Value(group[1]), compare = Value(group[2]);
    const int extra = Value(value[0]), first = Value(value[1]), second = Value(value[2]),
              resultFields = Value(value[3]);
    const int chosenDate = Value(date[0]), dates = Value(date[1]), perYear = Value(date[2]);

    // Field numbers start at 1 and the array at 0. The other two tests call this one first, so
    // they never index outside the loaded fields.
    auto inTable = [&](int f) { return f >= 1 && f <= fieldCount; };
    auto isDate = [&](int f) { return inTable(f) && fields[f - 1].type[0] == 'D'; };
    auto isValue = [&](int f) { return inTable(f) && Numeric(fields[f - 1]); };
    // This runs before the checks because they read dateFields and dateFieldCount. The stored
    // count is only compared with dateFieldCount, never assigned to it.
    CollectDateFields();
    bool chosenIsListed = false;
    for (int k = 0; k < dateFieldCount; ++k) chosenIsListed |= dateFields[k] == chosenDate;

    // Tested ahead of the rest because the next statement already indexes fields with g.
    if (!inTable(g)) return refuse();
    const char groupType = fields[g - 1].type[0];
    // The result field count must follow from the other parameters: 3 or 4 without a comparison, 7
    // or 11 with one, the larger number when there is an extra value. An alpha group needs perYear
    // 0 and, if the table has date fields, a listed date field and a real period. A date group
    // needs 12 with months or 4 with quarters. Without an extra value the second field may be -1
    // or a field of any type.
    const bool valid =
        (groupType == 'A' || groupType == 'D') && kind >= kDay && kind <= kNoPeriod &&
        (compare == kNoPeriod || compare == kind) && (extra == 0 || extra == 1) && isValue(first) &&
        (extra == 1 ? isValue(second) : second == -1 || inTable(second)) &&
        resultFields == (compare == kNoPeriod ? 3 + extra : 7 + 4 * extra) &&
        dates == dateFieldCount && (chosenDate == -1 || isDate(chosenDate)) &&
        (groupType == 'A'
             ? perYear == 0 && (dates == 0 || (chosenIsListed && kind != kNoPeriod))
             : (perYear == 12 && kind == kMonth) || (perYear == 4 && kind == kQuarter));
    if (!valid) return refuse();

    groupField = static_cast<std::int16_t>(g);
    periodKind = static_cast<std::int16_t>(kind);
    compareKind = static_cast<std::int16_t>(compare);
    extraValues = static_cast<std::int16_t>(extra);
    valueFields[0] = static_cast<std::int16_t>(first);
    valueFields[1] = static_cast<std::int16_t>(second);
    resultFieldCount = static_cast<std::int16_t>(resultFields);
    dateField = static_cast<std::int16_t>(chosenDate);
    periodsPerYear = static_cast<std::int16_t>(perYear);
    // The yearly names are tested first, so a date group by month gets kYearMonthsName and not the
    // plain month name. The range check on kind above keeps the index into kPeriodNames valid.
    const char* name = perYear == 12      ? kYearMonthsName
                       : perYear == 4     ? kYearQuartersName
                       : kind < kNoPeriod ? kPeriodNames[kind]
                                          : "";
    std::snprintf(periodName, sizeof periodName, "%s", name);
    return 0;
}
