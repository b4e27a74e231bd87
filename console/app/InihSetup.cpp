#include "InihSetup.h"

#include <ini.h>

void configure_inih(size_t longest)
{
    // The line buffer is taken from the heap at its first size, which is also the largest.
    ini_use_stack = false;
    ini_allow_realloc = false;
    ini_initial_alloc = int(longest) + 3;
    ini_max_line = int(longest) + 3;
    ini_allow_inline_comments = false;
}
