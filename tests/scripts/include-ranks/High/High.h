#include "Mid/Mid.h"
#include "Side/Side.h"
