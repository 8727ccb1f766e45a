/*
 * Empties one table after the user presses y; n or Esc declines and other keys are ignored. The
 * question window is taken down before the table is touched, so an error message or the completion
 * window appears without it.
 */
#include "maint/CleanJob.h"

#include "maint/JobSupport.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"
#include "store/Engine.h"
#include "store/Registry.h"
#include "ui/Message.h"

CleanJob::CleanJob(int tableIndex) : tableIndex(static_cast<std::int16_t>(tableIndex)) {}

int CleanJob::Run() {
    Window* window = WindowCreate(150, 200, 300, 100, 4, 0x83);
    WindowOpen(window);
    WindowText(window, 30, 40, "是否决定清理[y/n] ? ", 15);
    bool confirmed = false;
    for (;;) {
        KeyCode key = ReadKey();
        if (key == 'y' || key == 'Y') {
            confirmed = true;
            break;
        }
        if (key == 'n' || key == 'N' || key == kKeyEsc) break;
    }
    WindowDestroy(window);
    if (!confirmed) return 1;
    // A failure ends here, so the completion window appears only for an emptied table.
    if (ShowError(TableEmpty(TableName(tableIndex))) != 0) return 1;
    ShowCompletion("清理数据库已完成");
    return 0;
}
