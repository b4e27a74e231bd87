/*
 * Text is formatted in full first, then wrapped in a colour sequence and its reset, and the
 * coloured printers all reach the stream through _vfprintc. Two global flags steer the output:
 * g_colours decides whether the sequences are added, _DEBUG_P_ whether the printd functions print
 * at all. The macros stamp out one set of functions per colour, each passing a fixed type number
 * down to _vsprintc.
 */
#include "ColorPrint.h"

#include <cstdlib>
#include <cstring>
#include <string>

int _DEBUG_P_ = 0;

namespace {

int g_colours = 1;

// Indexed by colour type; the null at 0 is never used because _vsprintc returns plain text for
// types outside 1 to 4.
const char* const kColour[] = {nullptr, LOGCOLRED, LOGCOLYELLOW, LOGCOLGREEN, LOGCOLBLUE};

}  // namespace

std::string _vsprintc(int type, const char* fmt, va_list ap)
{
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves ap for the
    // real pass.
    va_copy(copy, ap);
    const int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // One extra byte holds the terminator vsnprintf writes; the resize below drops it again.
    std::string text(size_t(n) + 1, '\0');
    vsnprintf(text.data(), text.size(), fmt, ap);
    text.resize(size_t(n));
    if (!g_colours || type < 1 || type > 4)
        return text;
    // Line ends at the end of the format (not those an argument brings) follow the reset.
    const size_t len = strlen(fmt);
    // With type 1 and format "%s\n", the argument "a\n" gives ends = 1: the argument's own line
    // end stays before the reset, the format's goes after it.
    size_t ends = 0;
    while (ends < len && fmt[len - 1 - ends] == '\n')
        ++ends;
    return kColour[type] + text.substr(0, text.size() - ends) + LOGCOLEND + std::string(ends, '\n');
}

std::string _sprintc(int type, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    std::string text = _vsprintc(type, fmt, ap);
    va_end(ap);
    return text;
}

void _vfprintc(FILE* stream, int type, const char* fmt, va_list ap)
{
    const std::string text = _vsprintc(type, fmt, ap);
    // One write per call, so the lines of several threads stay whole.
    fwrite(text.data(), 1, text.size(), stream);
}

extern "C" {

void _COLORP_ENABLE(int flag)
{
    g_colours = flag != 0;
}

int _COLORP_STATUS()
{
    return g_colours ? 1 : 0;
}

#define ORVEL_PRINTC_FAMILY(suffix, type)                   \
    void printc_##suffix(const char* fmt, ...)              \
    {                                                       \
        va_list ap;                                         \
        va_start(ap, fmt);                                  \
        _vfprintc(stdout, type, fmt, ap);                   \
        va_end(ap);                                         \
    }                                                       \
    void vprintc_##suffix(const char* fmt, va_list ap)      \
    {                                                       \
        _vfprintc(stdout, type, fmt, ap);                   \
    }                                                       \
    void fprintc_##suffix(FILE* stream, const char* fmt, ...) \
    {                                                       \
        va_list ap;                                         \
        va_start(ap, fmt);                                  \
        _vfprintc(stream, type, fmt, ap);                   \
        va_end(ap);                                         \
    }

// These numbers must match the order of kColour.
ORVEL_PRINTC_FAMILY(red, 1)
ORVEL_PRINTC_FAMILY(yel, 2)
ORVEL_PRINTC_FAMILY(gre, 3)
ORVEL_PRINTC_FAMILY(blu, 4)

}  // extern "C"

void printd(const char* fmt, ...)
{
    // Tested before the argument list is started, so a silent call formats nothing.
    if (!_DEBUG_P_)
        return;
    va_list ap;
    va_start(ap, fmt);
    vprintf(fmt, ap);
    va_end(ap);
}

#define ORVEL_PRINTD(suffix)                  \
    void printd_##suffix(const char* fmt, ...) \
    {                                         \
        if (!_DEBUG_P_)                       \
            return;                           \
        va_list ap;                           \
        va_start(ap, fmt);                    \
        vprintc_##suffix(fmt, ap);            \
        va_end(ap);                           \
    }

ORVEL_PRINTD(red)
ORVEL_PRINTD(yel)
ORVEL_PRINTD(gre)
ORVEL_PRINTD(blu)
