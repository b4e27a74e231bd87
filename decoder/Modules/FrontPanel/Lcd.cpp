/*
 * Keeps the front panel's interface working without a panel: the four action pointers start at
 * functions that do nothing, so callers such as KeyAction need no null check, and LCD_ResetActions
 * returns them there. Line output and value entry have no effect, and opening and closing only
 * write to the log.
 */
#include "Modules/FrontPanel/Lcd.h"

#include "Common/Log.h"
#include "Common/Profile.h"

LcdMenuItem SHOW_EXTENDED[1] = {{nullptr, nullptr, 0, nullptr}};
LcdMenuItem SHOW_EXTENDED1[1] = {{nullptr, nullptr, 0, nullptr}};
LcdMenuItem* LcdTopMenu = nullptr;

namespace {

// An empty text makes KeyAction answer NONE.
const char* NoText(int, char* buffer, size_t size)
{
    if (buffer && size)
        buffer[0] = 0;
    return "";
}

int NoAction(int) { return 0; }

}  // namespace

LcdGetTextFn LCD_GetAction_String = NoText;
LcdActionFn LCD_PerfomAction = NoAction;
LcdActionFn LCD_MenuPrepare = NoAction;
LcdActionFn LCD_PhpAction = NoAction;

void LCD_ResetActions()
{
    LCD_GetAction_String = NoText;
    LCD_PerfomAction = LCD_MenuPrepare = LCD_PhpAction = NoAction;
}

// Without a panel device a line has nowhere to go.
void LCD_PRINT_1(const char*, ...) {}

void LCD_PRINT_2(const char*, ...) {}

int LCD_MenuDeleteSub(LcdMenuItem* menu, int id)
{
    if (!menu)
        return 0;
    for (LcdMenuItem* item = menu; item->name; ++item) {
        if (item->action != id)
            continue;
        // Copies each later entry one place up and stops after the nameless end entry has moved
        // too: A, B, C, end without B becomes A, C, end. The array must therefore be writable.
        do {
            item[0] = item[1];
        } while ((item++)->name);
        return 1;
    }
    return 0;
}

bool LCD_InputIPAddress(uint32_t*, const char*) { return false; }

bool LCD_InputInteger(int*, const char*, int, int, int) { return false; }

void InitLCD()
{
    LogPrint(3, LogTimer(), "LCDC", "<<<<<<<<<<<<<<<<<<<<<<<<< InitLCD >>>>>>>>>>>>>>>");
    if (int generation = DefSection->GetInt("NEWLCD", 0))
        LogPrint(3, LogTimer(), "LCDC", "<<<<<<<<<<<<<<<<<<<<<<<<< NEWLCD %d >>>>>>>>>>>>>>>", generation);
}

void CloseLCD()
{
    // The panel's locks guard its device, which this system does not have.
    LogPrint(3, LogTimer(), "LCDC", "call %s", "CloseLCD1");
    LogPrint(3, LogTimer(), "LCDC", "exit %s", "CloseLCD1");
}
