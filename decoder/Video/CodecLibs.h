// The registry of codec generations (ZOLT3, ZOLT5) as the main program uses it.
#pragma once

struct ZoltLib;

// Makes the required generation current and initialises both libraries; run at every pipeline start.
void ZoltCodecInit(int mode);
// Version (major * 1000 + minor) of the library of a generation: 3, 5, or else the current one.
unsigned ZoltLibVerFull(unsigned generation);
// The library record of a stream's codec version, null when no library serves it.
const ZoltLib* ZoltGetLib(unsigned version);
