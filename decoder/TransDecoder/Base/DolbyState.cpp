/*
 * Defines the two atomic values, both zero at start, which threads can share without a lock.
 */
#include "TransDecoder/Base/DolbyState.h"

std::atomic<int> DolbyOutput{0};
std::atomic<int> DolbyNoMetaFrames{0};
