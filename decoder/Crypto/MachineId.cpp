#include "Crypto/MachineId.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "Common/MutexObj.h"
#include "Common/StrUtils.h"

namespace {

MutexObj s_Lock;
std::string s_Override;
bool s_HasOverride = false;

// The first line of a small text file, without blanks around it.
size_t ReadFirstLine(const char* path, char* dst, size_t size)
{
    FILE* f = fopen(path, "re");
    if (!f)
        return 0;
    char line[1024] = {};
    bool ok = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!ok)
        return 0;
    sanitizeBE(line, " \t\r\n");
    return sstrcpy(dst, line, size);
}

}  // namespace

size_t GetMachineId(char* dst, size_t size)
{
    if (!dst || !size)
        return 0;
    if (size > 1024)
        size = 1024;
    {
        PosixLock guard(s_Lock);
        if (s_HasOverride)
            return sstrcpy(dst, s_Override.c_str(), size);
    }
    if (size_t n = ReadFirstLine("/etc/machine-id", dst, size))
        return n;
    if (size_t n = ReadFirstLine("/var/lib/dbus/machine-id", dst, size))
        return n;
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    return size_t(slprintf(dst, size, "host:%s:%08lx", host, (unsigned long)gethostid() & 0xFFFFFFFFul));
}

void SetMachineIdOverride(const char* id)
{
    PosixLock guard(s_Lock);
    s_HasOverride = id != nullptr;
    s_Override = id ? id : "";
}
