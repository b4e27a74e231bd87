// Bounded formatting and copying, in-place text helpers and hex text.
// Every formatter always terminates and never writes past the given size.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

#define ORVEL_PRINTF(f, a) __attribute__((format(printf, f, a)))

int vsplprintf(char* buf, size_t size, size_t pos, const char* fmt, va_list ap) ORVEL_PRINTF(4, 0);
int splprintf(char* buf, size_t size, size_t pos, const char* fmt, ...) ORVEL_PRINTF(4, 5);
int slprintf(char* buf, size_t size, const char* fmt, ...) ORVEL_PRINTF(3, 4);
int clprintf(char* buf, size_t size, const char* fmt, ...) ORVEL_PRINTF(3, 4);
int svslprintf(char* buf, int size, const char* fmt, va_list ap) ORVEL_PRINTF(3, 0);

template <size_t N>
ORVEL_PRINTF(2, 3) int slprintf(char (&buf)[N], const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = vsplprintf(buf, N, 0, fmt, ap);
    va_end(ap);
    return n;
}

int clprintfv(char* buf, size_t size, const char* fmt, va_list ap) ORVEL_PRINTF(3, 0);

template <size_t N>
ORVEL_PRINTF(2, 3) int clprintf(char (&buf)[N], const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = clprintfv(buf, N, fmt, ap);
    va_end(ap);
    return n;
}

// Formats through a temporary, so buf may also be one of the arguments.
template <size_t N>
ORVEL_PRINTF(2, 3) int sslprintf(char (&buf)[N], const char* fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int n = svslprintf(buf, int(N), fmt, ap);
    va_end(ap);
    return n;
}

size_t sstrcpy(char* dst, const char* src, size_t size);
template <size_t N>
size_t sstrcpy(char (&dst)[N], const char* src)
{
    return sstrcpy(dst, src, N);
}

size_t strtolower(char* text);
size_t strtoupper(char* text);
int linecount(const char* text);
int linemax(const char* text);
const char* memstr(const void* buffer, const char* pattern, size_t length);

char* sanitizeBE(char* text);
char* sanitizeBE(char* text, const char* set);
char* sanitizeAN(char* text);

// Value of one hex digit of either case, or -1.
int HexDigit(char c);
int bintostr(char* dst, size_t size, const void* data, size_t count);
size_t isbinstr(const char* text);
size_t strtobin(const char* text, void* dst, size_t size);

// fmt must be a literal format with one int conversion.
std::string sint(int value, const char* fmt);
