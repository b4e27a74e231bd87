// One control-port request: its grammar, the plain commands, the read-only rule, and the walk of
// the front-panel menu for keys that nothing else handles.
#include <strings.h>

#include <cstring>

#include "Common/Emergency.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/StrUtils.h"
#include "Modules/Calibration/CalMAN.h"
#include "Modules/FrontPanel/Lcd.h"
#include "Modules/PhpKeys.h"
#include "Modules/PhpPaths.h"
#include "Modules/PhpSender.h"
#include "Modules/Preview/Preview.h"
#include "TransDecoder/Base/AppControl.h"

#define PHPLOG(level, ...) LogPrint((level), LogTimer(), "PHPP", __VA_ARGS__)

namespace {

constexpr size_t kKeyMax = 127;

// The value text of the menu action the path leads to; false when it leads to none.
bool MenuWalk(const char* path, PhpKind kind, bool debug, CWebAnswer& answer)
{
    const LcdMenuItem* menu = LcdTopMenu;
    int action = -1;
    const char* at = path;
    // Each round takes one part of the path and goes one menu down. action keeps the last match,
    // so a part with no match, such as the value at the end of a set, ends the walk without losing
    // the item found before it.
    while (menu && *at) {
        const size_t length = strcspn(at, ":");
        if (!length)
            break;
        const LcdMenuItem* match = nullptr;
        // The comparison covers the part's length alone, so a shortened name matches too: "out"
        // finds the first item whose name begins with it, and the order of the items decides
        // between several.
        for (const LcdMenuItem* item = menu; item->name && !match; ++item)
            if (strncasecmp(item->name, at, length) == 0)
                match = item;
        if (!match)
            break;
        action = match->action;
        if (debug)
            PHPLOG(3, "Item sz %i req:%s -> menu:%s action %i", int(length), at, match->name, action);
        at += length;
        if (strncmp(at, "::", 2) != 0)
            break;
        at += 2;
        // SHOW_EXTENDED and SHOW_EXTENDED1 are marker values in the submenu field, not menus to
        // walk, so the descent ends there.
        menu = match->submenu == SHOW_EXTENDED || match->submenu == SHOW_EXTENDED1 ? nullptr : match->submenu;
    }
    if (action <= 0)
        return false;
    if (debug)
        PHPLOG(3, "LCD Action %s #%i %s", kind == kPhpSet ? "SET" : "GET", action, path);
    // The action runs first, so the text read below answers a set with the state after it.
    if (kind == kPhpSet)
        LCD_PhpAction(action);
    char text[1024];
    const char* value = LCD_GetAction_String(action, text, sizeof text);
    answer.AddValue("result", value && *value ? value : "NONE");
    if (debug)
        PHPLOG(3, "LCD action GET string:%s", value ? value : "");
    return true;
}

// Plain commands: true when an answer is to be sent.
bool PlainCommand(const char* key, const char* value, int socket, bool readOnly, CWebAnswer& answer)
{
    // The image bytes are the whole answer; without an image the connection closes empty.
    if (strncmp(key, "getbmp", 6) == 0) {
        // Six characters decide, so a longer name such as "getbmp1" is served as well. The picture
        // goes straight to the socket; false keeps Serve from sending a text answer behind it.
        PreviewSendTo(PREV_BMP_SMALL, socket);
        return false;
    }
    if (strncmp(key, "getjpg", 6) == 0) {
        PreviewSendTo(PREV_JPEG_SMALL, socket);
        return false;
    }
    if (strncmp(key, "getfhd", 6) == 0) {
        PreviewSendTo(PREV_JPEG_FULL, socket);
        return false;
    }
    if (strcmp(key, "getlog") == 0) {
        // The log can carry addresses and names of the installation: not for read-only peers.
        if (readOnly) {
            answer.AddValue("result", "unsupported");
            return true;
        }
        LogSendTo(socket);
        return false;
    }
    if (strcmp(key, "checklutfile") == 0) {
        answer.AddValue("result", PhpCheckLutFile(value));
        return true;
    }
    const bool halt = strcmp(key, "halt") == 0, quit = strcmp(key, "quit") == 0,
               restart = strcmp(key, "restart") == 0;
    if ((halt || quit || restart) && readOnly) {
        answer.AddValue("result", "unsupported");
        return true;
    }
    if (halt) {
        PHPLOG(4, "Service HALT request");
        // the emergency exit skips the modules' stop: the output settings forced for a
        // calibration session go back first
        CalMAN.RestoreSettings();
        SystemEmergencyExit("PHP Service HALT request");
    }
    if (quit) {
        PHPLOG(4, "Service QUIT request");
        AppNeedExit("PHP Service QUIT request");
        answer.AddValue("result", "1");
        return true;
    }
    if (restart) {
        PHPLOG(4, "PHP Restart request");
        AppNeedRestart("PHP: command restart");
        answer.AddValue("result", "1");
        return true;
    }
    answer.AddValue("result", "unsupported");
    return true;
}

}  // namespace

bool CPHPSender::MessageReceived(char* text, int length, int socket, bool readOnly)
{
    if (debug_) {
        char masked[kRequestMax + 8];
        PhpMaskRequest(text, masked, sizeof masked);
        PHPLOG(3, "request: %s", masked);
    }
    PhpKind kind = kPhpPlain;
    // At least one character must follow "get::". The bare five characters stay a plain command,
    // whose key "get" PlainCommand answers with "unsupported".
    if (length >= 6 && strncmp(text, "get::", 5) == 0)
        kind = kPhpGet;
    else if (length >= 6 && strncmp(text, "set::", 5) == 0)
        kind = kPhpSet;
    // One test here covers every way a set can go on: the key table, WebCmdHolder and the menu.
    if (kind == kPhpSet && readOnly) {
        answer_.AddValue("result", "unsupported");
        return true;
    }
    const char* body = kind == kPhpPlain ? text : text + 5;
    const size_t keyLength = strcspn(body, ":");
    // A key has 1 to 127 characters and ends at the end of the text or at "::". So
    // "set::port::1771" gives "port" and "1771", and "set::port:1771" is unsupported.
    if (keyLength == 0 || keyLength > kKeyMax || (body[keyLength] == ':' && body[keyLength + 1] != ':')) {
        answer_.AddValue("result", "unsupported");
        return true;
    }
    // Points into text, so it holds only while that buffer does; further "::" stay part of the
    // value.
    const char* value = body[keyLength] ? body + keyLength + 2 : body + keyLength;
    char key[kKeyMax + 1];
    memcpy(key, body, keyLength);
    key[keyLength] = 0;
    // PlainCommand compares with strcmp, so its lower-case names depend on this.
    strtolower(key);

    if (kind == kPhpPlain)
        return PlainCommand(key, value, socket, readOnly, answer_);

    PhpRequest request{kind, key, value, readOnly, answer_};
    if (PhpKeyTable(request))
        return true;
    if (WebCmdHolder.ProcessCommand(kind, key, value, answer_))
        return true;
    // Takes body, not key, because a menu path runs on past the first "::". It comes last, since a
    // shortened menu name could otherwise catch a key that the table or WebCmdHolder answers.
    if (!MenuWalk(body, kind, debug_, answer_))
        answer_.AddValue("result", "unknown");
    return true;
}
