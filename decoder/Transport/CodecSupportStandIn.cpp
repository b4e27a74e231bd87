// Stand-in until the codec host's registry of generations is linked in: the two generations
// this decoder knows (3 and 5) are supported, and switching between them does nothing.
#include "Transport/CodecSupport.h"

bool ZoltCodecSupported(unsigned version) { return version / 1000 == 3 || version / 1000 == 5; }

void ZoltCodecSwitch(unsigned, bool, int) {}
