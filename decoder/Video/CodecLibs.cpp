// Least form until the codec host comes: no library is initialised; the versions are the libraries' own.
#include "Video/CodecLibs.h"

void ZoltCodecInit(int) {}

unsigned ZoltLibVerFull(unsigned generation) { return generation == 5 ? 5105 : 3205; }
