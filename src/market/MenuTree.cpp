// The menu tree: five pull-downs under one bar, as start-up builds it.
#include <cstdint>

#include "accessories/Calendar.h"
#include "maint/MaintenanceActions.h"
#include "market/MarketEntry.h"
#include "market/MarketModule.h"
#include "market/RecordGrid.h"
#include "market/Startup.h"
#include "query/QueryActions.h"
#include "query/SingleItemQuery.h"
#include "stats/Statistics.h"
#include "store/Registry.h"
#include "ui/Menu.h"

namespace {

// The functions behind the entries. Each runs through the market action
// pattern; a function that this system does not carry yet gets a null
// runner, so its entry makes and drops its module and returns to the menu.
std::int16_t ActionRecordEntry() {
    return RunMarketAction([](MarketModule& m) {
        RunWorkingObject<MarketEntry>(m.tableIndex, kMarketEntryAction);
    });
}
std::int16_t ActionRecordModify() {
    return RunMarketAction([](MarketModule& m) {
        RunWorkingObject<MarketEntry>(m.tableIndex, kMarketModifyAction);
    });
}
std::int16_t ActionRecordDelete() {
    return RunMarketAction([](MarketModule& m) {
        RunWorkingObject<MarketDelete>(m.tableIndex, kMarketDeleteAction);
    });
}
std::int16_t ActionSingleQuery() {
    return RunMarketAction([](MarketModule& m) {
        RunWorkingObject<SingleItemQuery>(m.tableIndex, kSingleItemFields);
    });
}
std::int16_t ActionStoredQuery() { return RunMarketAction(StoredQueryAction); }
std::int16_t ActionFreeQuery() { return RunMarketAction(FreeQueryAction); }
std::int16_t ActionStoredStatistics() { return RunMarketAction(StoredStatisticsAction); }
std::int16_t ActionFreeStatistics() { return RunMarketAction(FreeStatisticsAction); }
std::int16_t ActionBackup() { return RunMarketAction(RunBackup); }
std::int16_t ActionRestore() { return RunMarketAction(RunRestore); }
std::int16_t ActionClean() { return RunMarketAction(RunClean); }
// The calendar works without a table, so no MarketModule is made for it; it returns 0 itself to
// keep the menu loop going.
std::int16_t ActionCalendar() {
    RunCalendar();
    return 0;
}
// The module's market table index is ignored here: the browser gets the name card table instead.
// The module is still made first, so an allocation failure is reported as for the other entries.
std::int16_t ActionNameCards() {
    return RunMarketAction([](MarketModule&) { RunWorkingObject<GridBrowser>(kTableNameCard, 1); });
}
std::int16_t ActionManagerLog() {
    return RunMarketAction([](MarketModule&) { RunWorkingObject<GridBrowser>(kTableManDaily, 1); });
}
// The one action that does not return 0. The nonzero result is what distinguishes leaving the menu
// from carrying on with it.
std::int16_t ActionQuit() { return 1; }

struct EntrySource {
    const char* label;
    const char* description;
    MenuAction action;
};

// barX serves twice, as the item's place in the bar and as the left edge of the pull-down window.
// Entries beyond entryCount are zero-filled with a null label, so loops must stop at entryCount,
// or label[0] would read through null.
struct PullDownSource {
    const char* label;
    const char* description;
    int barX;
    int entryCount;
    EntrySource entries[4];
};

// The five here is repeated as a plain number in the loops, the MenuTree arrays and the bar's item
// count; another pull-down means changing them together. No row may hold more than four entries.
const PullDownSource kPullDowns[5] = {
    {"1.市场登录", "  市场商品信息的添加、修改、删除操作", 0, 3,
     {{"1.市场信息录入", "  录入一条新的市场商品信息信息", ActionRecordEntry},
      {"2.市场信息修改", "  修改存档的市场商品信息", ActionRecordModify},
      {"3.市场信息删除", "  删除存档某一项的市场信息", ActionRecordDelete}}},
    {"2.市场查询", "  市场商品信息的条件查询、万能查询", 112, 3,
     {{"1.市场单项查询", "  根据指定的单一条件对市场信息进行查询", ActionSingleQuery},
      {"2.市场条件查询", "  根据已有的条件对市场信息进行查询", ActionStoredQuery},
      {"3.市场万能查询", "  根据您输入的条件对市场进行万能组合查询", ActionFreeQuery}}},
    {"3.市场统计", "  市场商品信息的条件查询、万能查询", 224, 2,
     {{"1.市场条件统计", "  根据已有的条件对市场商品信息进行统计", ActionStoredStatistics},
      {"2.市场万能统计", "  根据您输入的条件对市场商品信息进行万能随意统计",
       ActionFreeStatistics}}},
    {"4.数据维护", "  市场商品数据信息的维护", 336, 3,
     {{"1.市场信息备份", "  将硬盘上的市场商品信息备份到软盘上", ActionBackup},
      {"2.市场信息读入", "  将软盘上的市场商品信息读入到硬盘上", ActionRestore},
      {"3.市场信息清理", "  重新清理硬盘存储的全部市场商品信息", ActionClean}}},
    {"5.附加功能", "  系统附加的常用功能", 448, 4,
     {{"1.日        历", "  万年历功能方便您查询日期", ActionCalendar},
      {"2.名 片 查 询 ", "  查询名片的内容", ActionNameCards},
      {"3.经理日志查询", "  查询经理日志的内容", ActionManagerLog},
      {"4.退出市场管理", "  退出市场信息管理，返回到上一级主菜单", ActionQuit}}},
};

constexpr int kMenuColour = 7;
// The pull-downs start at 46 because the bar window begins at 22 and is 24 high, so they open
// directly below it.
constexpr int kPullDownY = 46, kPullDownWidth = 128;
constexpr int kEntryPitch = 18;

}  // namespace

// Holds the menus and windows for MenuTreeDelete. The items have no pointer of their own here and
// are reached through the items array of their menu.
struct MenuTree {
    Menu* pullDowns[5];
    Window* pullDownWindows[5];
    Menu* bar;
    Window* barWindow;
};

// The caller owns the returned tree and gives it back through MenuTreeDelete.
MenuTree* MenuTreeBuild() {
    auto* tree = new MenuTree{};
    // Items first, then their menu; the pull-downs before the bar, whose
    // items refer to them.
    for (int p = 0; p < 5; ++p) {
        const PullDownSource& source = kPullDowns[p];
        auto** items = new MenuItem*[source.entryCount];
        for (int e = 0; e < source.entryCount; ++e) {
            const EntrySource& entry = source.entries[e];
            // A pull-down entry has an action and a null submenu; the bar items further down are
            // the reverse. Entries sit 18 apart, at 0, 18, 36 and 54.
            items[e] = MenuItemCreate(entry.label, entry.label[0], 0, kEntryPitch * e,
                                      entry.description, nullptr, entry.action, 0);
        }
        // Three entries give 16 + 18 * 3 = 70, four give 88; the 16 is room beyond the rows
        // themselves.
        int height = 16 + kEntryPitch * source.entryCount;
        tree->pullDownWindows[p] = WindowCreate(source.barX, kPullDownY, kPullDownWidth, height,
                                                kMenuColour, 0x83);
        tree->pullDowns[p] =
            MenuCreate(items, source.entryCount, tree->pullDownWindows[p], kMenuPullDown);
    }
    auto** barItems = new MenuItem*[5];
    for (int p = 0; p < 5; ++p) {
        const PullDownSource& source = kPullDowns[p];
        barItems[p] = MenuItemCreate(source.label, source.label[0], source.barX, 0,
                                     source.description, tree->pullDowns[p], nullptr, 0);
    }
    tree->barWindow = WindowCreate(4, 22, 632, 24, kMenuColour, 0x08);
    tree->bar = MenuCreate(barItems, 5, tree->barWindow, kMenuBar);
    return tree;
}

Menu* MenuTreeBar(MenuTree* tree) { return tree->bar; }

// Takes the tree apart in the order its pointers require; a null tree is accepted and ignored.
void MenuTreeDelete(MenuTree* tree) {
    if (tree == nullptr) return;
    for (int p = 0; p < 5; ++p) {
        Menu* menu = tree->pullDowns[p];
        // The items must go while their menu still exists, because count and the items array are
        // read from it.
        for (int e = 0; e < menu->count; ++e) delete menu->items[e];
    }
    for (int p = 0; p < 5; ++p) delete tree->bar->items[p];
    for (int p = 0; p < 5; ++p) {
        // Each menu goes before the window it was created on, so no menu is left holding a
        // destroyed window.
        MenuDelete(tree->pullDowns[p]);
        WindowDestroy(tree->pullDownWindows[p]);
    }
    MenuDelete(tree->bar);
    WindowDestroy(tree->barWindow);
    delete tree;
}
