// The fixed panels of the system's screen and the hint panel.
//
//   title area          (0, 0, 640, 50)     menu bar, title and date
//   work area           (144, 50, 496, 370) where the functions open windows
//   system-status panel (0, 50, 144, 70)
//   hint panel          (0, 120, 144, 300)  hint lines from y = 146
//   status-line panel   (0, 420, 640, 30)
#pragma once

// Draws the five raised panels in colour 7 and the captions "系统状态" and
// "提示信息".
void DrawMainScreen();

// Shows `text` in the hint panel in lines of 16 bytes (16 cells), blue on
// light grey, line k from byte 16k on, for k = 0 .. length / 16; the last
// line is padded with blanks. Hint texts are written so that no Chinese
// character straddles a 16-byte boundary; 224 blanks clear the panel.
void ShowHint(const char* text);
