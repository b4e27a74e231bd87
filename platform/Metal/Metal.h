// Our stand-in for the GPU compute interface, all of it.
#pragma once
#include "Metal/MTLCommandQueue.h"
#include "Metal/MTLDevice.h"
#include "Metal/MTLKernel.h"
#include "Metal/MTLTypes.h"
