// Internal: the thread side of handle waits and closes.
#pragma once
#include <cstdint>

#include "Common/System.h"

uint32_t WaitThreadHandle(HANDLE h, uint32_t ms);
// True when h was a thread handle (closed now, or closed twice and only logged).
bool CloseThreadHandle(HANDLE h);
