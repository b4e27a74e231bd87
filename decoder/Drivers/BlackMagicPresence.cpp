// Least form until the output drivers come: no DeckLink driver, so no card can be chosen.
#include "Drivers/BlackMagic.h"

bool IsBmPresent() { return false; }
