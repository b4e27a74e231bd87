/*
 * Checks an address for a web scheme, in either letter case, and for control characters before the
 * platform opener gets it.
 */
#include "OpenUrl.h"

#include <strings.h>

#include "ColorPrint.h"
#include "Cocoa/Workspace.h"

bool _open_ex_url_(const std::string& url)
{
    const bool web = strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
    // Tested first, so the refusal below never prints control characters.
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) {
            printc_red("## address with control characters, not opened\n");
            return false;
        }
    if (!web) {
        printc_red("## not a web address, not opened: %s\n", url.c_str());
        return false;
    }
    return PlatOpenUrl(url);
}
