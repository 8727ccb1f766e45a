#include "accessories/Calendar.h"

#include "platform/Machine.h"
#include "screen/Keyboard.h"
#include "screen/Window.h"

void RunCalendar() {
    CursorState* cursor = CursorSave();
    Window* window = WindowCreate(120, 118, 400, 196, 3, 0x83);
    if (window != nullptr) WindowOpen(window);
    platform::TheMachine().runner->Run("calendar.com");
    if (window != nullptr) WindowDestroy(window);
    CursorRestore(cursor);
}
