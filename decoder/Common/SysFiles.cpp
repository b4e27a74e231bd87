#include "Common/SysFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Common/StrUtils.h"

int _open(const char* path, int flags, int mode)
{
    if (!path)
        return -1;
    return open(path, flags | O_CLOEXEC, mode);
}

int GetAccessTo(const char* path)
{
    if (!path || access(path, F_OK) != 0)
        return 0;
    int r = 1;
    if (access(path, R_OK) == 0)
        r += 2;
    if (access(path, W_OK) == 0)
        r += 4;
    return r;
}

static bool NameChar(char c) { return isalnum((unsigned char)c) || c == '_'; }

int ExpandEnvironmentStringsA(const char* text, char* dst, size_t size)
{
    if (dst && size)
        dst[0] = 0;
    if (!text || !dst || size == 0)
        return 0;
    std::string out;
    for (const char* p = text; *p && *p != '\n' && *p != '\r';) {
        if (*p != '$') {
            out += *p++;
            continue;
        }
        std::string name;
        const char* q = p + 1;
        if (*q == '{') {
            const char* end = q + 1;
            while (NameChar(*end))
                ++end;
            if (*end != '}' || end == q + 1) {
                out += *p++;
                continue;
            }
            name.assign(q + 1, end);
            q = end + 1;
        } else {
            const char* end = q;
            while (NameChar(*end))
                ++end;
            if (end == q) {
                out += *p++;
                continue;
            }
            name.assign(q, end);
            q = end;
        }
        if (const char* v = getenv(name.c_str()))
            out += v;
        p = q;
    }
    // An expanded value may itself hold a line break: keep only the first line.
    out = out.substr(0, out.find_first_of("\r\n"));
    if (out.size() > 319)
        out.resize(319);
    size_t n = sstrcpy(dst, out.c_str(), size);
    return int(n) + 1;
}

size_t GetProgramDir(char* dst, size_t size)
{
    if (!dst || size == 0)
        return 0;
    dst[0] = 0;
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = 0;
    char* slash = strrchr(path, '/');
    if (!slash)
        return 0;
    *slash = 0;
    const size_t len = strlen(path);
    if (len >= size)
        return 0;
    memcpy(dst, path, len + 1);
    return len;
}
