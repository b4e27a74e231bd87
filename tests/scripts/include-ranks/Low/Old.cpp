#include "Low.h"
