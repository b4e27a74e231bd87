// The console's diagnostic lines on standard output, coloured by kind with terminal escape
// sequences (red errors and warnings, yellow notices, green progress, blue the rest), and the
// debug family that prints only while debug printing is on.
#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>

#define ORVEL_PRINTC(f, a) __attribute__((format(printf, f, a)))

#define LOGCOLRED "\x1b[1;31m"
#define LOGCOLYELLOW "\x1b[1;33m"
#define LOGCOLGREEN "\x1b[1;32m"
#define LOGCOLBLUE "\x1b[1;34m"
#define LOGCOLEND "\x1b[0m"

extern "C" {

// Colours on (non-zero, the start value) or off.
void _COLORP_ENABLE(int flag);
int _COLORP_STATUS();

void printc_red(const char* fmt, ...) ORVEL_PRINTC(1, 2);
void printc_yel(const char* fmt, ...) ORVEL_PRINTC(1, 2);
void printc_gre(const char* fmt, ...) ORVEL_PRINTC(1, 2);
void printc_blu(const char* fmt, ...) ORVEL_PRINTC(1, 2);
void vprintc_red(const char* fmt, va_list ap) ORVEL_PRINTC(1, 0);
void vprintc_yel(const char* fmt, va_list ap) ORVEL_PRINTC(1, 0);
void vprintc_gre(const char* fmt, va_list ap) ORVEL_PRINTC(1, 0);
void vprintc_blu(const char* fmt, va_list ap) ORVEL_PRINTC(1, 0);
void fprintc_red(FILE* stream, const char* fmt, ...) ORVEL_PRINTC(2, 3);
void fprintc_yel(FILE* stream, const char* fmt, ...) ORVEL_PRINTC(2, 3);
void fprintc_gre(FILE* stream, const char* fmt, ...) ORVEL_PRINTC(2, 3);
void fprintc_blu(FILE* stream, const char* fmt, ...) ORVEL_PRINTC(2, 3);

}  // extern "C"

// One line of colour type 1 (red) to 4 (blue); other types print without colour. Line ends at
// the end of the format are written after the colour reset, so no terminal carries the colour on.
void _vfprintc(FILE* stream, int type, const char* fmt, va_list ap) ORVEL_PRINTC(3, 0);
// The same line as a text, for output that must be written without the stream functions.
std::string _vsprintc(int type, const char* fmt, va_list ap) ORVEL_PRINTC(2, 0);
std::string _sprintc(int type, const char* fmt, ...) ORVEL_PRINTC(2, 3);

// Debug printing: non-zero prints the printd family (option -D, INI "debug-level").
extern int _DEBUG_P_;

void printd(const char* fmt, ...) ORVEL_PRINTC(1, 2);
void printd_red(const char* fmt, ...) ORVEL_PRINTC(1, 2);
void printd_yel(const char* fmt, ...) ORVEL_PRINTC(1, 2);
void printd_gre(const char* fmt, ...) ORVEL_PRINTC(1, 2);
void printd_blu(const char* fmt, ...) ORVEL_PRINTC(1, 2);
