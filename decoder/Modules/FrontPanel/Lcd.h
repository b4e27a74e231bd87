// The front-panel display of appliance builds: its menu tables, the action functions through which
// the control port reaches the decoder's menu actions, and line output and value entry. This
// system has no panel device: lines are dropped and nothing can be entered.
#pragma once
#include <cstddef>
#include <cstdint>

#include "Common/StrUtils.h"

// One menu entry. A menu is an array of entries ended by one without name.
struct LcdMenuItem {
    const char* name;
    LcdMenuItem* submenu;  // an array, one of the display markers below, or null
    int action;            // 0: none
    const char* prompt;    // shown before a confirmation, usually null
};
using LCD_MENU = LcdMenuItem;

// Display markers in place of a submenu: a status item whose value text is shown.
extern LcdMenuItem SHOW_EXTENDED[1];
extern LcdMenuItem SHOW_EXTENDED1[1];

// The top menu the control port walks (the submenu of the root item); null until the decoder
// installs its menu.
extern LcdMenuItem* LcdTopMenu;

// Action functions; defaults until the decoder installs its own: empty text, nothing done.
using LcdGetTextFn = const char* (*)(int id, char* buffer, size_t size);
using LcdActionFn = int (*)(int id);
extern LcdGetTextFn LCD_GetAction_String;
extern LcdActionFn LCD_PerfomAction;
extern LcdActionFn LCD_MenuPrepare;
extern LcdActionFn LCD_PhpAction;
// Puts the four pointers back to their defaults.
void LCD_ResetActions();

// Formats one panel line printf-style (at most 511 characters) and pads it to 17 characters.
// Any thread; without a panel device the line is not shown.
void LCD_PRINT_1(const char* format, ...) ORVEL_PRINTF(1, 2);
void LCD_PRINT_2(const char* format, ...) ORVEL_PRINTF(1, 2);
// Removes the first entry of menu (not of its submenus) whose action is id, moving the later
// entries up: 1 when one was removed, 0 when none had it.
int LCD_MenuDeleteSub(LcdMenuItem* menu, int id);
// Address and number entry on the panel: without a panel nothing is entered (false) and the
// value stays as it is.
bool LCD_InputIPAddress(uint32_t* value, const char* prompt);
bool LCD_InputInteger(int* value, const char* prompt, int minimum, int maximum, int flags);

// The panel module: opened once at start, closed at exit.
void InitLCD();
void CloseLCD();
