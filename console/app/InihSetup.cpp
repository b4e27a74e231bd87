#include "InihSetup.h"

#include <ini.h>

void configure_inih(size_t longest)
{
    ini_use_stack = false;
    ini_allow_realloc = false;
    ini_max_line = int(longest) + 3;
    ini_allow_inline_comments = false;
}
