// The registry of codec generations: the ZOLT3 and ZOLT5 library records, the generation the
// stream asks for and the library that is current.
#pragma once
#include <atomic>

struct ZoltLib;

// The generation the stream asks for (3 or 5); the current record follows it at ZoltCodecInit.
extern std::atomic<int> RequiredVer;
// The current library record (ZOLT3 at start).
extern std::atomic<const ZoltLib*> libCall;

// Makes the required generation current and initialises both libraries; run at every pipeline start.
void ZoltCodecInit(int mode);
// For generation 3 or 5 other than the current one: it becomes the required one, and with reinit
// current at once (both libraries initialised). True when it changed.
bool ZoltCodecSwitch(unsigned short generation, bool reinit, int mode);
// The record of a stream's codec version (major * 1000 + minor): its generation's library when
// that library's version covers it (compared in hundreds), else null.
const ZoltLib* ZoltGetLib(unsigned short version);
bool ZoltCodecSupported(unsigned short version);
// Version of the library of a generation: 3, 5, or else the current one.
unsigned ZoltLibVerFull(unsigned generation);
unsigned ZoltLibVerGen();    // generation of the current record
unsigned ZoltMaxBitwide();   // sample bits of the current record
