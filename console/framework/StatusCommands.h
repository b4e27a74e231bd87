// The fixed commands that the encoder status page's watch asks each pass, in the order of the
// answers the page reads.
#pragma once
#include "EncCmdList.h"

constexpr int kStatusCommands = 24;
extern const __cmd_type_a _cmd_type_a_list[kStatusCommands];
