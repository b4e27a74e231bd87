#include "StatusIcons.h"

// The window's own icon.
const char* const VoltaneLogov2_xpm[] = {
    "32 32 3 1",
    "  c None",
    "X c #1E5AA8",
    "o c #F0A020",
    "                                ",
    "                                ",
    "           XXXXXXXXXX           ",
    "         XXXXXXXXXXXXXX         ",
    "       XXXXXXXXXXXXXXXXXX       ",
    "      XXXXXXXXXXXXXXXXXXXX      ",
    "     XXXXXXXXXXXXXXXXXXXXXX     ",
    "    XXXXXXXXX      XXXXXXXXX    ",
    "    XXXXXXX          XXXXXXX    ",
    "   XXXXXXX            XXXXXXX   ",
    "   XXXXXX              XXXXXX   ",
    "  XXXXXX      oooo      XXXXXX  ",
    "  XXXXXX    oooooooo    XXXXXX  ",
    "  XXXXX     oooooooo     XXXXX  ",
    "  XXXXX    oooooooooo    XXXXX  ",
    "  XXXXX    oooooooooo    XXXXX  ",
    "  XXXXX    oooooooooo    XXXXX  ",
    "  XXXXX    oooooooooo    XXXXX  ",
    "  XXXXX     oooooooo     XXXXX  ",
    "  XXXXXX    oooooooo    XXXXXX  ",
    "  XXXXXX      oooo  XXX XXXXXX  ",
    "   XXXXXX           XXXXXXXXX   ",
    "   XXXXXXX          XXXXXXXXX   ",
    "    XXXXXXX          XXXXXXX    ",
    "    XXXXXXXXX      XXXXXXXXX    ",
    "     XXXXXXXXXXXXXXXXXXXXXXX    ",
    "      XXXXXXXXXXXXXXXXXXXXXXX   ",
    "       XXXXXXXXXXXXXXXXXXXXXXX  ",
    "         XXXXXXXXXXXXXX   XXXXX ",
    "           XXXXXXXXXX      XXXXX",
    "                            XXXX",
    "                             XXX"};

// The status icons share one shape in three colours.
#define QM_LOGO_16_ROWS \
    "                ", \
    "     XXXXXX     ", \
    "   XXXXXXXXXX   ", \
    "  XXXXXXXXXXXX  ", \
    "  XXX      XXX  ", \
    " XXX        XXX ", \
    " XXX  XXXX  XXX ", \
    " XXX  XXXX  XXX ", \
    " XXX  XXXX  XXX ", \
    " XXX  XXXX  XXX ", \
    " XXX      XXXXX ", \
    "  XXX     XXXX  ", \
    "  XXXXXXXXXXXX  ", \
    "   XXXXXXXXXXXX ", \
    "     XXXXXX  XXX", \
    "              XX"

// Normal: a service runs and does not stream.
const char* const QMLogo16x16_xpm[] = {"16 16 2 1", "  c None", "X c #1E5AA8", QM_LOGO_16_ROWS};
// No service.
const char* const QMLogo16x16grey_xpm[] = {"16 16 2 1", "  c None", "X c #8C8C8C", QM_LOGO_16_ROWS};
// Streaming.
const char* const QMLogo16x16red_xpm[] = {"16 16 2 1", "  c None", "X c #E01818", QM_LOGO_16_ROWS};
