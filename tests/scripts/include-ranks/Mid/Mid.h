#include "Low/Low.h"
#  include "Side/Side.h"
