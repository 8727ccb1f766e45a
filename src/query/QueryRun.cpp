// The query proper: the result table, the scan, the result menu and the two
// procedures of the universal and the condition query.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/Machine.h"
#include "query/Condition.h"
#include "query/QueryContext.h"
#include "query/QuerySupport.h"
#include "report/ReportTable.h"
#include "screen/Keyboard.h"
#include "screen/Screen.h"
#include "screen/Window.h"
#include "store/Registry.h"
#include "ui/Help.h"
#include "ui/ListBox.h"
#include "ui/MainScreen.h"
#include "ui/Message.h"

using query_support::DrawEmptyHintPanel;

namespace {

constexpr ErrorCode kNoMemory = 140, kEndOfTable = 101;
constexpr int kHelpResults = 7;
constexpr int kAlphaBuffer = 128;  // what a field value is read with

// The turning wheel of the wait window: the glyphs A6B9, A6BC, A6BA, A6BB
// at window-relative (64, 36), 12 on 7, one step every second record. The
// four glyphs are read from "DOT" once and kept as the 16 x 16 cells the
// opaque text operation would draw, so that a step is sixteen row copies
// and the wheel costs far less than the records it turns for.
class WaitWheel {
  public:
    // window may be null (not created): the wheel then draws nothing.
    explicit WaitWheel(const Window* window) : window_(window) {
        static const std::uint8_t kCodes[4][2] = {
            {0xA6, 0xB9}, {0xA6, 0xBC}, {0xA6, 0xBA}, {0xA6, 0xBB}};
        for (int g = 0; g < 4; ++g) {
            const std::uint8_t* glyph = LoadHanziGlyph(kCodes[g][0], kCodes[g][1]);
            for (int row = 0; row < 16; ++row) {
                for (int col = 0; col < 16; ++col) {
                    const bool ink = (glyph[row * 2 + col / 8] & (0x80 >> (col % 8))) != 0;
                    cells_[g][row][col] = static_cast<std::uint8_t>(ink ? kFg : kBg);
                }
            }
        }
        if (window == nullptr) return;
        // The part of the cell that lies on the screen (the text operations
        // clip pixel by pixel).
        x_ = window->x + 8 + 64;
        y_ = window->y + 8 + 36;
        firstColumn_ = std::max(0, -x_);
        lastColumn_ = std::min(16, platform::kScreenWidth - x_);
        firstRow_ = std::max(0, -y_);
        lastRow_ = std::min(16, platform::kScreenHeight - y_);
        whole_ = firstColumn_ == 0 && lastColumn_ == 16 && firstRow_ == 0 && lastRow_ == 16;
        screen_ = platform::TheMachine().framebuffer.data();
    }

    // Step k of the record counter (k = counter mod 8; drawn for even k).
    void Turn(int k) {
        if (window_ == nullptr || !window_->isOpen) return;  // text is drawn only in an open window
        if (firstColumn_ >= lastColumn_) return;
        const auto& cell = cells_[k / 2];
        if (whole_) {
            // Rows of a constant size: the compiler makes each copy two moves.
            std::uint8_t* to = screen_ + y_ * platform::kScreenWidth + x_;
            for (int row = 0; row < 16; ++row, to += platform::kScreenWidth) {
                std::memcpy(to, cell[row], 16);
            }
            return;
        }
        for (int row = firstRow_; row < lastRow_; ++row) {
            std::memcpy(screen_ + (y_ + row) * platform::kScreenWidth + x_ + firstColumn_,
                        &cell[row][firstColumn_],
                        static_cast<std::size_t>(lastColumn_ - firstColumn_));
        }
    }

  private:
    static constexpr int kFg = 12, kBg = 7;
    const Window* window_;
    int x_ = 0, y_ = 0;
    int firstColumn_ = 0, lastColumn_ = 0, firstRow_ = 0, lastRow_ = 0;
    bool whole_ = false;  // the whole cell lies on the screen
    std::uint8_t* screen_ = nullptr;
    std::uint8_t cells_[4][16][16];
};

// What the scan does for one field: a test of a set condition row, or the
// copy of a shown field into the result record.
struct FieldTest {
    int field;  // from 1
    char type;
    Condition* row;
};
struct FieldCopy {
    int from;  // field of the market record
    int to;    // field of the result record
    char type;
};

}  // namespace

void query_support::ClearHint() {
    static const std::string kBlanks(224, ' ');
    ShowHint(kBlanks.c_str());
}

void query_support::DrawEmptyHintPanel() {
    FrameRaised(0, 120, 144, 300, 7);
    DrawTextField(32, 128, "提示信息", 0, 7, 8);
}

QueryContext::QueryContext(int tableIndex) {
    TableContextInit(this, tableIndex);
    for (Condition*& condition : conditions) condition = nullptr;
    current = previous = nullptr;
    window = nullptr;
    std::memcpy(resultName, "TMPTABLE", sizeof resultName);
    std::memset(displayFlags, '0', sizeof displayFlags - 1);
    displayFlags[sizeof displayFlags - 1] = '\0';
    std::memset(conditionFlags, '0', sizeof conditionFlags - 1);
    conditionFlags[sizeof conditionFlags - 1] = '\0';
    displayCount = conditionCount = 0;
    queryName[0] = '\0';
    conditionsCreated = 0;
    resultHandle = resultRecord = 0;
    firstVisible = 0;
    visibleRows = kVisibleConditionRows;
    resultState = 0;
}

QueryContext::~QueryContext() {
    if (conditionsCreated) {
        for (Condition*& condition : conditions) {
            delete condition;
            condition = nullptr;
        }
    }
    WindowDestroy(window);
    TableContextClose(this);
}

int QueryContext::CreateQueryTable() {
    int exists = 0;
    if (ShowError(TableExists(resultName, &exists)) != 0) return 1;
    if (exists && ShowError(TableDelete(resultName)) != 0) return 1;
    std::vector<const char*> names, types;
    for (int f = 0; f < fieldCount; ++f) {
        if (displayFlags[f] != '1') continue;
        names.push_back(fields[f].name);
        types.push_back(fields[f].type);
    }
    if (ShowError(TableCreate(resultName, static_cast<int>(names.size()), names.data(),
                              types.data())) != 0) {
        return 1;
    }
    resultState = 1;
    return 0;
}

int QueryContext::ScanRecords() {
    std::vector<FieldTest> tests;
    std::vector<FieldCopy> copies;
    int nextRow = 0;
    for (int f = 0; f < fieldCount; ++f) {
        if (conditionFlags[f] == '1' && nextRow < conditionCount) {
            Condition* row = conditions[nextRow++];
            if (row->isSet) tests.push_back({f + 1, fields[f].type[0], row});
        }
        if (displayFlags[f] == '1') {
            copies.push_back({f + 1, static_cast<int>(copies.size()) + 1, fields[f].type[0]});
        }
    }

    Window* wait = WindowCreate(256, 72, 256, 72, 7, 0x81);
    WindowOpen(wait);
    WindowTextOpaque(wait, 16, 18, "正在查询，请等待", 12, 7);
    int result = 1;
    {
        WaitWheel wheel(wait);
        char text[kAlphaBuffer];
        std::uint32_t counter = 0;
        for (;;) {
            const int k = static_cast<int>(counter % 8);
            if (k % 2 == 0) wheel.Turn(k);
            if (ShowError(RecordGet(table, record)) != 0) break;
            bool selected = true;
            bool failed = false;
            for (const FieldTest& test : tests) {
                ErrorCode e = 0;
                int match = 0;
                switch (test.type) {
                    case 'A':
                        e = GetAlpha(record, test.field, kAlphaBuffer, text);
                        if (e == 0) match = test.row->MatchText(text);
                        break;
                    case 'N':
                    case '$': {
                        double value = 0;
                        e = GetDouble(record, test.field, &value);
                        if (e == 0) match = test.row->MatchNumber(value);
                        break;
                    }
                    case 'S': {
                        std::int16_t value = 0;
                        e = GetShort(record, test.field, &value);
                        if (e == 0) match = test.row->MatchNumber(static_cast<double>(value));
                        break;
                    }
                    case 'D': {
                        std::int32_t value = 0;
                        e = GetDate(record, test.field, &value);
                        if (e == 0) match = test.row->MatchDate(value);
                        break;
                    }
                    default:
                        match = 1;
                        break;
                }
                if (ShowError(e) != 0) {
                    failed = true;
                    break;
                }
                if (!match) {
                    selected = false;
                    break;
                }
            }
            if (failed) break;
            if (selected) {
                for (const FieldCopy& copy : copies) {
                    ErrorCode e = 0;
                    switch (copy.type) {
                        case 'A':
                            e = GetAlpha(record, copy.from, kAlphaBuffer, text);
                            if (e == 0) e = PutAlpha(resultRecord, copy.to, text);
                            break;
                        case 'N':
                        case '$': {
                            double value = 0;
                            e = GetDouble(record, copy.from, &value);
                            if (e == 0) e = PutDouble(resultRecord, copy.to, value);
                            break;
                        }
                        case 'S': {
                            std::int16_t value = 0;
                            e = GetShort(record, copy.from, &value);
                            if (e == 0) e = PutShort(resultRecord, copy.to, value);
                            break;
                        }
                        case 'D': {
                            std::int32_t value = 0;
                            e = GetDate(record, copy.from, &value);
                            if (e == 0) e = PutDate(resultRecord, copy.to, value);
                            break;
                        }
                        default:
                            break;
                    }
                    if (ShowError(e) != 0) {
                        failed = true;
                        break;
                    }
                }
                if (failed) break;
                if (ShowError(RecordAppend(resultHandle, resultRecord)) != 0) break;
            }
            ++counter;
            // The end of the table ends the scan; any other failure to move
            // on is an error, so that a result cut short never passes for
            // a whole one.
            const ErrorCode next = RecordNext(table);
            if (next == kEndOfTable) {
                result = 0;
                break;
            }
            if (ShowError(next) != 0) break;
        }
    }
    WindowDestroy(wait);
    return result;
}

int QueryContext::RunScan() {
    for (int k = 0; k < conditionCount; ++k) {
        if (conditions[k]->isSet && conditions[k]->Parse() != 0) return 1;
    }
    if (ShowError(RecordFirst(table)) != 0) return 1;
    int result = 1;
    bool resultOpen = false, resultBufferOpen = false, bufferOpen = false;
    if (ShowError(TableOpen(resultName, &resultHandle, 0, 0)) == 0) {
        resultOpen = true;
        if (ShowError(RecordBufferOpen(resultHandle, &resultRecord)) == 0) {
            resultBufferOpen = true;
            if (ShowError(RecordBufferOpen(table, &record)) == 0) {
                bufferOpen = true;
                result = ScanRecords();
            }
        }
    }
    if (resultBufferOpen && ShowError(RecordBufferClose(resultRecord)) != 0) result = 1;
    if (resultOpen && ShowError(TableClose(resultHandle)) != 0) result = 1;
    if (bufferOpen && ShowError(RecordBufferClose(record)) != 0) result = 1;
    return result;
}

int QueryContext::DeleteQueryTable() {
    if (ShowError(TableDelete(resultName)) != 0) {
        resultState = 2;
        return 1;
    }
    resultState = 0;
    return 0;
}

int QueryContext::AbandonAfterTable() {
    if (resultState == 1) DeleteQueryTable();
    return 1;
}

void QueryContext::BrowseResult() {
    auto* report = new (std::nothrow) ReportBrowse(kTableTmpTable, queryName);
    if (report == nullptr) {
        ShowError(kNoMemory);
        return;
    }
    report->Browse();
    delete report;
}

void QueryContext::PrintResult() {
    auto* report = new (std::nothrow) ReportPrint(kTableTmpTable, queryName);
    if (report == nullptr) {
        ShowError(kNoMemory);
        return;
    }
    report->Print();
    delete report;
}

void QueryContext::ShowResults() {
    Window* menu = WindowCreate(0, 120, 144, 300, 12, 9);
    WindowOpen(menu);
    auto openList = [&] {
        auto* list = new ListBox(menu, 16, 18, 8, 3, 0, 7, 14, 2, 2);
        list->Put("浏览结果");
        list->Put("打印结果");
        list->Put("退　　出");
        list->Activate();
        WindowTextOpaque(menu, 0, 216, "请输入您的选择", 14, 12);
        return list;
    };
    ListBox* list = openList();
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kHelpResults);
        if (key == kKeyEsc) break;
        if (list->HandleKey(key) != 1) continue;
        const int choice = list->CurrentIndex();
        if (choice == 0) {
            delete list;
            WindowClose(menu);
            BrowseResult();
            WindowOpen(menu);
            list = openList();
        } else if (choice == 1) {
            PrintResult();
        } else {
            break;
        }
    }
    delete list;
    WindowDestroy(menu);
    DrawEmptyHintPanel();
}

int QueryContext::RunFree() {
    if (TableContextOpen(this) != 0) return 1;
    OpenConditionWindow();
    ChooseConditionFields();
    CreateConditions();
    if (conditionCount > 0) {
        CursorShow();
        if (EnterConditions() != 0) {
            TableContextClose(this);
            CloseConditionWindow();
            return 1;
        }
        CursorHide();
    }
    if (conditionCount == fieldCount) {
        for (int f = 0; f < fieldCount; ++f) displayFlags[f] = '1';
        displayCount = static_cast<std::uint8_t>(fieldCount);
    } else if (ChooseDisplayFields() != 0) {
        TableContextClose(this);
        CloseConditionWindow();
        return 1;
    }
    for (int k = 0; k < conditionCount; ++k) {
        if (conditions[k]->Kind() == '1') {
            AskFuzzy();
            break;
        }
    }
    CloseConditionWindow();
    if (CreateQueryTable() != 0 || RunScan() != 0) {
        TableContextClose(this);
        return AbandonAfterTable();
    }
    TableContextClose(this);
    SaveAsNamed();
    ShowResults();
    return DeleteQueryTable();
}

int QueryContext::RunStored(const char* name, int definitionTable) {
    if (TableContextOpen(this) != 0) return 1;
    if (LoadDefinition(name, definitionTable) != 0) {
        TableContextClose(this);
        return 1;
    }
    OpenConditionWindow();
    CreateConditions();
    if (conditionCount > 0) {
        CursorShow();
        if (EnterConditions() != 0) {
            TableContextClose(this);
            CloseConditionWindow();
            return 1;
        }
        CursorHide();
    }
    for (int k = 0; k < conditionCount; ++k) {
        if (conditions[k]->Kind() == '1') {
            AskFuzzy();
            break;
        }
    }
    CloseConditionWindow();
    if (CreateQueryTable() != 0 || RunScan() != 0) {
        TableContextClose(this);
        return AbandonAfterTable();
    }
    TableContextClose(this);
    ShowResults();
    return DeleteQueryTable();
}
