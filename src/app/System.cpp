#include "app/System.h"

#include "screen/Keyboard.h"
#include "ui/Help.h"
#include "ui/MainScreen.h"

// Until start-up is in place the system shows its main screen and plays the
// keystroke script through the key reader until Esc.
int SystemMain() {
    DrawMainScreen();
    KeyScriptLoad();
    while (ReadKeyWithHelp(15) != kKeyEsc) {
    }
    return 0;
}
