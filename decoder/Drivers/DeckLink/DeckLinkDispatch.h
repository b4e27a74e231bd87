// The card library is loaded at run time, on the first call of an entry point: from the path in
// ORVEL_DECKLINK_LIBRARY, else from the vendor framework's place. Each entry point answers null when
// the library or a card driver is missing.
#pragma once
#include "Drivers/DeckLink/DeckLinkApi.h"

IDeckLinkIterator* CreateDeckLinkIteratorInstance();
IDeckLinkAPIInformation* CreateDeckLinkAPIInformationInstance();
IDeckLinkDiscovery* CreateDeckLinkDiscoveryInstance();

// The loaded library's handle (for its own extra entry points), or null.
void* BmCardLibrary();
