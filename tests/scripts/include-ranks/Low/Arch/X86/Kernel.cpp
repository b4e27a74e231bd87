#include "Low/Low.h"
#include <cstdint>
