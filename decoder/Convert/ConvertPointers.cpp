// Least form until the conversion subsystem comes: there are no converters to switch yet.
#include "Convert/ConvertPointers.h"

void ConvertOptimizedPointers() {}
