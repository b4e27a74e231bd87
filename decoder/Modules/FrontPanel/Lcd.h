// The front-panel display of appliance builds.
#pragma once
#include "Common/StrUtils.h"

// A front-panel menu table; its layout comes with the front-panel menu.
struct LCD_MENU;

// Formats one panel line printf-style (at most 511 characters) and pads it to 17 characters.
// Any thread; without a panel device the line is not shown.
void LCD_PRINT_2(const char* format, ...) ORVEL_PRINTF(1, 2);
// Removes the entry with identifier id from menu: 1 when one was removed, 0 when none had it.
int LCD_MenuDeleteSub(LCD_MENU* menu, int id);
