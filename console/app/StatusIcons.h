// The console's built-in pictures: the window icon and the three 16x16 status icons (normal,
// no service, streaming).
#pragma once

extern const char* const VoltaneLogov2_xpm[];
extern const char* const QMLogo16x16_xpm[];
extern const char* const QMLogo16x16grey_xpm[];
extern const char* const QMLogo16x16red_xpm[];
