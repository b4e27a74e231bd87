// Least form until the front panel comes: no menu table and no panel module to open.
#include "TransDecoder/App/LcdActions.h"

LCD_MENU* DecoderMenu = nullptr;

void DecInitLCD() {}

void DecCloseLCD(int) {}
