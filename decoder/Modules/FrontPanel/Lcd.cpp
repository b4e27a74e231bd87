// Least form until the front panel comes: there is no panel device and no menu table.
#include "Modules/FrontPanel/Lcd.h"

void LCD_PRINT_2(const char*, ...) {}

int LCD_MenuDeleteSub(LCD_MENU*, int) { return 0; }
