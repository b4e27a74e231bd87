// The decoder's front-panel menu and its actions: the value text of every action identifier and
// what every action does. The control port reaches them through the panel's action functions.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Modules/FrontPanel/Lcd.h"

// The root item "DECODER MENU", its submenu (the top menu) and the adapter menu filled at run time.
extern LcdMenuItem menu_root;
extern LcdMenuItem menu_main[];
extern LcdMenuItem LcdAdapterMenu[2];
// The decoder's top menu (menu_main).
extern LcdMenuItem* DecoderMenu;

// Values being entered on the panel (IPv4, most significant byte first; 0 none) and the chosen
// network adapter.
extern uint32_t ip_lcd, ms_lcd, gw_lcd;
extern char pCA_lcd[64];

// Installs the decoder's action functions and opens the panel module.
void DecInitLCD();
// Closes the panel module.
void DecCloseLCD(int);

// The value text of action id, in buffer (or a buffer of its own when null) or a constant text.
const char* Decoder_LCD_GetAction_String(int id, char* buffer, size_t size);
// Performs action id; returns 0.
int Decoder_LCD_PerfomAction(int id);

// Profile key of the appliance network tool that action 7005 runs (default below).
constexpr const char* kNetToolKey = "NetConfigTool";
constexpr const char* kNetToolDefault = "/usr/local/bin/tvifd";
