// The decoder's front-panel menu and its actions.
#pragma once

struct LCD_MENU;

// The decoder's front-panel menu table.
extern LCD_MENU* DecoderMenu;

// Installs the decoder's front-panel action callbacks and opens the panel module.
void DecInitLCD();
// Closes the panel module.
void DecCloseLCD(int);
