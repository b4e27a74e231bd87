// Front-panel LED states of appliance builds.
#pragma once

// LED indexes 0..8; their names come with the front panel.
enum LEDSTAT : int {};

// Stores value as the status of LED index and returns 0; an index above 8 returns -1.
int LEDSTAT_set(LEDSTAT index, int value);
// Puts every LED back to its initial state.
void LEDSTAT_close();
