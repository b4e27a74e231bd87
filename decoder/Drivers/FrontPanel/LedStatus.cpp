// Least form until the front panel comes: no LED is driven; only the index is checked.
#include "Drivers/FrontPanel/LedStatus.h"

int LEDSTAT_set(LEDSTAT index, int) { return unsigned(index) > 8 ? -1 : 0; }

void LEDSTAT_close() {}
