/*
 * Shows a table's records as a scrolling grid and runs the key loop over it. Build must follow the
 * form's Open, since Layout works from the field widths and DrawLines from the open table. Each
 * line is drawn by loading its record into the form's own fields, so after a redraw those fields
 * hold the last line drawn, not the record under the bar. A key handler takes the bar off, changes
 * top, cursor or firstColumn, redraws what moved and puts the bar back.
 */
#include "market/RecordGrid.h"

#include <cstring>

#include "market/ValueText.h"
#include "screen/Keyboard.h"
#include "screen/Screen.h"
#include "screen/Window.h"
#include "ui/Help.h"
#include "ui/MainScreen.h"

namespace {

constexpr int kHelpTopic = 24;

const char kHint[] =
    "请用↑、↓、←、→键上下左右移动，PageUp、PageDn键上下翻页，Ins 键增加，Del 键删除，"
    "空格键修改，Tab 键与上面切换，Esc 退出";

}  // namespace

void RecordGrid::Build() {
    if (failed) return;
    FrameRidge(gridX, gridY, gridWidth, 18 * gridRows + 36, 2);
    // The frame takes the full width; the columns get 8 pixels less on each side, so 488 becomes
    // 472.
    gridWidth = static_cast<std::int16_t>(gridWidth - 16);
    firstColumn = 0;
    Layout();
    headerDirty = 1;
    if (Fail(RecordCount(table, &count))) return;
    DrawLines(0);
}

// Places columns from firstColumn until the next would cross gridWidth. With gridWidth 472 and
// columns of 10 cells, each step is 88 pixels: five end at 440 with their gap, and a sixth would
// reach 520.
void RecordGrid::Layout() {
    for (;;) {
        usedWidth = 0;
        visibleColumns = 0;
        for (int i = firstColumn; i < fieldCount && visibleColumns < 50; ++i) {
            const int columnWidth = 8 * fields[i].displayWidth;
            if (usedWidth + columnWidth > gridWidth) break;
            columnX[visibleColumns++] = usedWidth;
            usedWidth = static_cast<std::int16_t>(usedWidth + columnWidth + 8);
        }
        // usedWidth already includes one trailing gap, which serves as the gap for a column put in
        // front, so only that column's own width is compared. Each retry lowers firstColumn, so
        // the loop ends.
        if (firstColumn > 0 && gridWidth - usedWidth >= 8 * fields[firstColumn - 1].displayWidth) {
            --firstColumn;
            continue;
        }
        return;
    }
}

// Brings in the next column on the right, dropping columns on the left until the rest fit. The
// caller must have checked that there is a further column.
void RecordGrid::Widen() {
    ++visibleColumns;
    // Starts at -8 because the last column needs no gap after it.
    int used = -8;
    for (int i = firstColumn; i < firstColumn + visibleColumns; ++i)
        used += 8 * fields[i].displayWidth + 8;
    while (used > gridWidth && visibleColumns > 0) {
        used -= 8 * fields[firstColumn].displayWidth + 8;
        ++firstColumn;
        --visibleColumns;
    }
    Layout();
}

void RecordGrid::DrawLines(int from) {
    // Titles and column backgrounds are repainted only after the columns changed; plain vertical
    // scrolling leaves them alone.
    if (headerDirty) {
        FillRectRop(gridX + 4, gridY + 4, gridWidth + 4, 18 * gridRows + 28, 2, kRopReplace);
        for (int i = 0; i < visibleColumns; ++i) {
            const FormField& field = fields[firstColumn + i];
            FillRectRop(gridX + 8 + columnX[i], gridY + 8, 8 * field.displayWidth,
                        18 * gridRows + 18, 1, kRopReplace);
            DrawTextField(gridX + 8 + columnX[i], gridY + 8, field.title, 12, 2,
                          field.displayWidth);
        }
        headerDirty = 0;
    }
    for (int k = from; k < gridRows && !failed; ++k) {
        // Lines past the last record are drawn too, with emptied texts.
        if (top + k >= count) {
            ClearValues(0);
        } else {
            GotoRecord(top + k);
            LoadRecord();
            if (failed) return;
        }
        for (int i = 0; i < visibleColumns; ++i) {
            const FormField& field = fields[firstColumn + i];
            DrawTextRightAligned(gridX + 8 + columnX[i], gridY + 26 + 18 * k, field.text.c_str(),
                                 14, 1, field.displayWidth);
        }
    }
}

// XOR painting makes a second call with the same cursor and usedWidth remove the bar. It must
// therefore be taken off before either value changes or the lines are redrawn.
void RecordGrid::DrawBar() {
    FillRectRop(gridX + 4, gridY + 26 + 18 * cursor, usedWidth, 18, 4, kRopXor);
}

int RecordGrid::BrowseLoop() {
    if (failed) return 0;
    ShowHint(kHint);
    DrawBar();
    for (;;) {
        const KeyCode key = ReadKeyWithHelp(kHelpTopic);
        if (key == kKeyTab || key == kKeyEsc) {
            DrawBar();
            ClearHint();
            return key == kKeyTab ? 1 : 0;
        }
        Key(key);
        if (failed) {
            ClearHint();
            return 0;
        }
    }
}

void RecordGrid::Key(KeyCode key) {
    switch (key) {
        case ' ':
        case kKeyIns:
        case kKeyDel:
            // The grid only browses.
            Beep();
            return;
        case kKeyUp:
            if (top + cursor == 0) return Beep();
            DrawBar();
            if (cursor > 0) {
                --cursor;
            } else {
                --top;
                DrawLines(0);
            }
            break;
        case kKeyDown:
            // With no records, count - 1 is -1, so this also stops the cursor at 0.
            if (top + cursor >= count - 1) return Beep();
            DrawBar();
            if (cursor < gridRows - 1) {
                ++cursor;
            } else {
                ++top;
                DrawLines(0);
            }
            break;
        case kKeyPgUp:
            if (top == 0 && cursor == 0) return Beep();
            DrawBar();
            // The first page is already on screen, so only the bar moves.
            if (top == 0) {
                cursor = 0;
            } else {
                top = top < gridRows ? 0 : top - gridRows;
                cursor = 0;
                DrawLines(0);
            }
            break;
        case kKeyPgDn:
            if (top + gridRows < count) {
                DrawBar();
                top += gridRows;
                cursor = gridRows - 1;
                // The last page may be partly filled. With 40 records and 16 lines, going from top
                // 16 to 32 would put the cursor on record 47, so it is set to 7, the last record.
                if (top + cursor > count - 1) cursor = count - top - 1;
                DrawLines(0);
            } else if (top + cursor + 1 < count) {
                DrawBar();
                cursor = count - top - 1;
            } else {
                return Beep();
            }
            break;
        case kKeyLeft:
            if (firstColumn == 0) return Beep();
            DrawBar();
            --firstColumn;
            // If a wide column falls off the right, Layout may find room for more than one column
            // on the left.
            Layout();
            headerDirty = 1;
            DrawLines(0);
            break;
        case kKeyRight:
            if (firstColumn + visibleColumns >= fieldCount) return Beep();
            DrawBar();
            Widen();
            headerDirty = 1;
            DrawLines(0);
            break;
        default:
            return;
    }
    // Keys that beep or are unknown have returned earlier with the bar still in place; the others
    // removed it, so it is drawn again here.
    if (!failed) DrawBar();
}

GridBrowser::GridBrowser(int index, int browseMode)
    : tableIndex(static_cast<std::int16_t>(index)), mode(static_cast<std::uint8_t>(browseMode)) {
    x = 144;
    y = 226;
    width = 488;
    height = 194;
    rowsLimit = 10;
    gridX = 148;
    gridY = 72;
    gridWidth = 488;
    gridRows = 16;
    // The panel is suppressed because only the grid is shown. Open comes before Build, which needs
    // the field list and the table handle.
    Open(index, 1);
    Build();
}

GridBrowser::~GridBrowser() { FrameRaised(144, 50, 496, 370, 7); }

void GridBrowser::Run() {
    while (!failed && BrowseLoop() != 0) {
    }
}
