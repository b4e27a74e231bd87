#include "ColorPrint.h"

#include <cstdlib>
#include <cstring>

int _DEBUG_P_ = 0;

namespace {

int g_colours = 1;

const char* const kColour[] = {nullptr, LOGCOLRED, LOGCOLYELLOW, LOGCOLGREEN, LOGCOLBLUE};

}  // namespace

void _vfprintc(FILE* stream, int type, const char* fmt, va_list ap)
{
    size_t len = strlen(fmt);
    size_t ends = 0;
    while (ends < len && fmt[len - 1 - ends] == '\n')
        ++ends;
    // The format without its line ends, in a buffer of its own length.
    char small[256];
    char* cut = nullptr;
    if (ends) {
        const size_t keep = len - ends;
        cut = keep < sizeof small ? small : static_cast<char*>(malloc(keep + 1));
        if (!cut)
            return;
        memcpy(cut, fmt, keep);
        cut[keep] = 0;
    }
    const bool colour = g_colours && type >= 1 && type <= 4;
    // The parts of one call stay together when several threads print.
    flockfile(stream);
    if (colour)
        fputs(kColour[type], stream);
    vfprintf(stream, cut ? cut : fmt, ap);
    if (colour)
        fputs(LOGCOLEND, stream);
    for (size_t i = 0; i < ends; ++i)
        putc_unlocked('\n', stream);
    funlockfile(stream);
    if (cut && cut != small)
        free(cut);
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

ORVEL_PRINTC_FAMILY(red, 1)
ORVEL_PRINTC_FAMILY(yel, 2)
ORVEL_PRINTC_FAMILY(gre, 3)
ORVEL_PRINTC_FAMILY(blu, 4)

}  // extern "C"

void printd(const char* fmt, ...)
{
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
