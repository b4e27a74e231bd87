#include "Common/SysMisc.h"

#include <poll.h>
#include <unistd.h>

#include "Common/StrUtils.h"

bool kbhit()
{
    pollfd p{STDIN_FILENO, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

char* inet_ntoa(uint32_t address, char* dst, size_t size)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(&address);
    slprintf(dst, size, "%hhu.%hhu.%hhu.%hhu", b[0], b[1], b[2], b[3]);
    return dst;
}

int FS_idle(void*) { return 0; }
