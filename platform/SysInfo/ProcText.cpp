/*
 * Finds named values in kernel status text by walking it line by line within an explicit length,
 * so the text needs no terminating zero. A caller first reads a file into its own buffer and then
 * passes that buffer to one of the parsers. For named fields, one helper narrows the text to the
 * part of the line after the colon, and the number reader moves an offset along so that the caller
 * can look at what follows the digits. Results are written only on success, so a failed parse
 * leaves the caller's output as it was.
 */
#include "ProcText.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Finds the line that starts with name followed by blanks and ':'; returns the offset just after
// the ':' and the end of that line, or false.
bool FindField(const char* text, size_t len, const char* name, size_t& value, size_t& end)
{
    const size_t n = strlen(name);
    size_t line = 0;
    while (line < len) {
        size_t eol = line;
        while (eol < len && text[eol] != '\n')
            ++eol;
        // The length test comes first and keeps memcmp inside the line, with at least one
        // character left for the colon.
        if (eol - line > n && memcmp(text + line, name, n) == 0) {
            size_t p = line + n;
            while (p < eol && IsBlank(text[p]))
                ++p;
            // Requiring the colon right after the blanks rejects longer names: "Active" does not
            // match "Active(anon):", because '(' is neither a blank nor a colon.
            if (p < eol && text[p] == ':') {
                value = p + 1;
                end = eol;
                return true;
            }
        }
        line = eol + 1;
    }
    return false;
}

// A decimal number at text[p, end) after blanks; false without digits or beyond 64 bits.
bool ReadU64(const char* text, size_t& p, size_t end, uint64_t& out)
{
    while (p < end && IsBlank(text[p]))
        ++p;
    if (p >= end || !IsDigit(text[p]))
        return false;
    uint64_t v = 0;
    for (; p < end && IsDigit(text[p]); ++p) {
        const unsigned d = unsigned(text[p] - '0');
        // Tests before multiplying, so v never wraps. With d = 5 the limit is 1844674407370955161,
        // which lets 18446744073709551615 through; with d = 6 it is one lower, so
        // 18446744073709551616 fails.
        if (v > (UINT64_MAX - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = v;
    return true;
}

}  // namespace

bool ProcCpuModel(const char* text, size_t len, char* out, size_t size)
{
    size_t p, end;
    if (!text || !out || !size || !FindField(text, len, "model name", p, end))
        return false;
    while (p < end && IsBlank(text[p]))
        ++p;
    while (end > p && (IsBlank(text[end - 1]) || text[end - 1] == '\r'))
        --end;
    size_t n = end - p;
    if (n >= size)
        n = size - 1;
    memcpy(out, text + p, n);
    out[n] = 0;
    return true;
}

bool ProcMemValue(const char* text, size_t len, const char* name, uint64_t& bytes)
{
    size_t p, end;
    uint64_t v;
    if (!text || !FindField(text, len, name, p, end) || !ReadU64(text, p, end, v))
        return false;
    while (p < end && IsBlank(text[p]))
        ++p;
    // The unit is optional: "16 kB" gives 16384, a bare "16" stays 16.
    const bool kb = end - p >= 2 && text[p] == 'k' && text[p + 1] == 'B';
    if (kb && v > UINT64_MAX / 1024)
        return false;
    bytes = kb ? v * 1024 : v;
    return true;
}

bool ProcStatCpu(const char* text, size_t len, uint64_t counters[8])
{
    if (!text)
        return false;
    // The aggregate line is "cpu" and a blank; "cpu0" and the others follow it.
    size_t line = 0;
    while (line < len) {
        size_t eol = line;
        while (eol < len && text[eol] != '\n')
            ++eol;
        if (eol - line > 4 && memcmp(text + line, "cpu", 3) == 0 && IsBlank(text[line + 3])) {
            size_t p = line + 3;
            unsigned n = 0;
            uint64_t v[8] = {};
            while (n < 8 && ReadU64(text, p, eol, v[n]))
                ++n;
            // User, nice, system and idle must be present; counters after them stay 0 from the
            // initialiser.
            if (n < 4)
                return false;
            memcpy(counters, v, sizeof v);
            return true;
        }
        line = eol + 1;
    }
    return false;
}

long ProcReadFile(const char* path, char* buf, size_t size)
{
    if (!buf || !size)
        return -1;
    buf[0] = 0;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    size_t have = 0;
    // Keeps one byte for the terminator, so a size of 1 reads nothing and returns 0.
    while (have + 1 < size) {
        ssize_t n = read(fd, buf + have, size - 1 - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        have += size_t(n);
    }
    // close may change errno, and callers may want the value left by read.
    const int saved = errno;
    close(fd);
    errno = saved;
    buf[have] = 0;
    return long(have);
}
