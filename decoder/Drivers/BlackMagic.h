// The DeckLink output driver, as the decoder core sees it.
#pragma once

class CVideoOutputComponent;
class CAudioOutputComponent;

// True when a DeckLink card with usable outputs can be chosen (the driver's own choice).
bool IsBmPresent();
// The video driver for the chosen card, or null when no card qualifies.
CVideoOutputComponent* OpenBlackMagic();
// The audio half on the same card.
CAudioOutputComponent* OpenBmAudio(CVideoOutputComponent* video);
