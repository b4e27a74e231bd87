// Vector twins of the portable kernels, installed through the kernel pointers (Kernels.cpp). Each
// gives its portable form's results for every input.
#pragma once
#include <cstdint>

namespace zolt3 {

// SSE2.
void SSE2_FilterDemosquito(const uint8_t* neighbourhood, int threshold, uint8_t* pixels, int stride);

}  // namespace zolt3
