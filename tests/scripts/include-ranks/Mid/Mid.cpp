#include "Mid/Mid.h"
#include "High/High.h"
#include "zlib.h"
