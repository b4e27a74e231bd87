// Front-panel LEDs, GPIO lines and sysfs files of appliance builds. On a system without the GPIO
// files every call fails quietly.
#pragma once
#include <cstddef>

// LED status indexes 0..8 recorded for the panel.
enum LEDSTAT : int {};

// Stores value as the status of index and returns 0; any index outside 0..8 returns -1.
int LEDSTAT_set(LEDSTAT index, int value);
// LED 0..4 (else -1). Mode 0 and 1 set its line to that level, 2 toggles it (a read failure is
// returned), 3 does nothing, any other mode -1. An LED without GPIO line does nothing.
int LEDSTAT_setLed(int led, int mode);
// Puts every LED back to its initial mode.
void LEDSTAT_close();

// The folder of the GPIO line files ("/sys/class/gpio"); tests point it elsewhere.
extern const char* GpioRoot;
// Writes "0" or "1" (any non-zero level) into GpioRoot/gpioN/value; nothing for a negative line.
// The file is never created: a line that is not exported stays untouched.
int GPIO_set(int line, int level);
// The line's value; 0 for a negative line, -1 when it cannot be read.
int GPIO_get(int line);

// Writes text and its terminating zero into folder + name (either may be null; 1..259
// characters), created with mode 0666 when missing: 0, or -1.
int SYSFS_export(const char* text, const char* folder, const char* name);
int SYSFS_export(long long number, const char* folder, const char* name);
// Reads at most size - 1 bytes and terminates them: the count, or -1.
int SYSFS_import(char* buffer, size_t size, const char* folder, const char* name);
// Reads at most 31 bytes as an integer with any base prefix: 0, or -1 when nothing was read or
// no digit was found.
int SYSFS_import(int* value, const char* folder, const char* name);
