// The stand-in framework as one include.
#pragma once
#include "CFBase.h"
#include "CFBundle.h"
#include "CFNumber.h"
#include "CFString.h"
#include "CFURL.h"
#include "CFUUID.h"
