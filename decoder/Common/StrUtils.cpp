#include "Common/StrUtils.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Common/Log.h"

int vsplprintf(char* buf, size_t size, size_t pos, const char* fmt, va_list ap)
{
    if (!buf || !fmt || pos >= size) {
        LogPrint(5, LogTimer(), "QMLB", "%s invalid params", "vsplprintf");
        return 0;
    }
    size_t room = size - pos;
    if (room == 1) {
        buf[pos] = 0;
        return 0;
    }
    int n = vsnprintf(buf + pos, room, fmt, ap);
    if (n < 0) {
        buf[pos] = 0;
        return 0;
    }
    if (size_t(n) >= room)
        n = int(room - 1);
    return n;
}

int splprintf(char* buf, size_t size, size_t pos, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsplprintf(buf, size, pos, fmt, ap);
    va_end(ap);
    return n;
}

int slprintf(char* buf, size_t size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsplprintf(buf, size, 0, fmt, ap);
    va_end(ap);
    return n;
}

int clprintfv(char* buf, size_t size, const char* fmt, va_list ap)
{
    size_t pos = buf ? strnlen(buf, size) : 0;
    return int(pos) + vsplprintf(buf, size, pos, fmt, ap);
}

int clprintf(char* buf, size_t size, const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = clprintfv(buf, size, fmt, ap);
    va_end(ap);
    return n;
}

int svslprintf(char* buf, int size, const char* fmt, va_list ap)
{
    if (!buf || !fmt || size <= 0) {
        errno = EINVAL;
        return -1;
    }
    if (size == 1) {
        buf[0] = 0;
        return 0;
    }
    std::vector<char> tmp(static_cast<size_t>(size));
    int n = vsnprintf(tmp.data(), tmp.size(), fmt, ap);
    if (n <= 0)
        return 0;
    return int(sstrcpy(buf, tmp.data(), tmp.size()));
}

size_t sstrcpy(char* dst, const char* src, size_t size)
{
    if (!dst || !src || size == 0)
        return 0;
    size_t n = strnlen(src, size - 1);
    memmove(dst, src, n);
    dst[n] = 0;
    return n;
}

size_t strtolower(char* text)
{
    size_t n = 0;
    for (; text && text[n]; ++n)
        text[n] = char(tolower((unsigned char)text[n]));
    return n;
}

size_t strtoupper(char* text)
{
    size_t n = 0;
    for (; text && text[n]; ++n)
        text[n] = char(toupper((unsigned char)text[n]));
    return n;
}

int linecount(const char* text)
{
    if (!text)
        return 0;
    int n = 1;
    for (; *text; ++text)
        n += *text == '\n';
    return n;
}

int linemax(const char* text)
{
    int best = 0, run = 0;
    for (; text && *text; ++text) {
        if (*text == '\r' || *text == '\n')
            run = 0;
        else if (++run > best)
            best = run;
    }
    return best;
}

const char* memstr(const void* buffer, const char* pattern, size_t length)
{
    if (!buffer || !pattern || !*pattern)
        return nullptr;
    return static_cast<const char*>(memmem(buffer, length, pattern, strlen(pattern)));
}

template <class Keep>
static char* TrimEnds(char* text, Keep keep)
{
    if (!text)
        return text;
    size_t len = strlen(text);
    while (len && !keep((unsigned char)text[len - 1]))
        --len;
    size_t start = 0;
    while (start < len && !keep((unsigned char)text[start]))
        ++start;
    memmove(text, text + start, len - start);
    text[len - start] = 0;
    return text;
}

char* sanitizeBE(char* text)
{
    return TrimEnds(text, [](unsigned char c) { return isalnum(c) != 0; });
}

char* sanitizeBE(char* text, const char* set)
{
    if (!set)
        return text;
    return TrimEnds(text, [set](unsigned char c) { return c == 0 || !strchr(set, c); });
}

char* sanitizeAN(char* text)
{
    if (!text)
        return text;
    char* out = text;
    for (const char* in = text; *in; ++in)
        if (isalnum((unsigned char)*in))
            *out++ = *in;
    *out = 0;
    return text;
}

int bintostr(char* dst, size_t size, const void* data, size_t count)
{
    if (!dst || size == 0)
        return 0;
    static const char digits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(data);
    size_t w = 0;
    for (size_t i = 0; p && i < count && size - w >= 3; ++i) {
        dst[w++] = digits[p[i] >> 4];
        dst[w++] = digits[p[i] & 15];
    }
    dst[w] = 0;
    return int(w);
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

size_t isbinstr(const char* text)
{
    if (!text || !*text)
        return 0;
    size_t len = 0;
    for (; text[len]; ++len)
        if (HexDigit(text[len]) < 0)
            return 0;
    return len % 2 ? 0 : len / 2;
}

size_t strtobin(const char* text, void* dst, size_t size)
{
    size_t n = isbinstr(text);
    if (!n || !dst)
        return 0;
    if (n > size)
        n = size;
    unsigned char* out = static_cast<unsigned char*>(dst);
    for (size_t i = 0; i < n; ++i)
        out[i] = (unsigned char)(HexDigit(text[2 * i]) << 4 |
                                 HexDigit(text[2 * i + 1]));
    return n;
}

std::string sint(int value, const char* fmt)
{
    char buf[256];
    buf[0] = 0;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    slprintf(buf, sizeof buf, fmt, value);
#pragma GCC diagnostic pop
    return buf;
}
