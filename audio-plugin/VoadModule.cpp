// The plug-in as the audio server loads it: the whole of orvel_voad, of which only the factory
// VOAD_Create is visible from outside.
#include "VoadDriver.h"
