/*
 * Drives LEDs through GPIO value files and moves small texts to and from files named by folder and
 * name. An LED call looks up its line in LedTable and goes on to GPIO_set or GPIO_get; these and
 * the SYSFS functions share the same write, read and parse helpers. Each file is opened and closed
 * within one call, so no descriptor outlives it.
 */
#include "Drivers/FrontPanel/LedStatus.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/StrUtils.h"

const char* GpioRoot = "/sys/class/gpio";

namespace {

constexpr int kLeds = 5;
constexpr int kStatus = 9;
constexpr size_t kPathMax = 259;

struct Led {
    int line;  // negative: none
    int initialMode;
};
// Without panel hardware every LED names line 0 in mode 0.
const Led LedTable[kLeds] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
int LedStatusValues[kStatus];

// folder + name into path; false when the result is empty or longer than kPathMax.
bool JoinPath(char (&path)[kPathMax + 1], const char* folder, const char* name)
{
    // Holds 260 characters, one beyond the limit, so an overlong path gives a count above 259 even
    // if the count stops at what fits.
    char full[kPathMax + 2];
    const int n = slprintf(full, "%s%s", folder ? folder : "", name ? name : "");
    if (n < 1 || size_t(n) > kPathMax)
        return false;
    sstrcpy(path, full);
    return true;
}

int WriteAll(int fd, const char* data, size_t length)
{
    // A write may take only part of the data, so the loop goes on with the rest. A result of 0
    // ends it with -1 instead of spinning.
    while (length) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return -1;
        data += n;
        length -= size_t(n);
    }
    return 0;
}

int ReadFile(const char* path, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return -1;
    // Non-blocking: a FIFO at the path must not hold the caller.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n;
    do {
        // One byte is kept back for the zero added below. A single successful read is taken as the
        // content, and an empty file gives 0 and an empty string.
        n = read(fd, buffer, size - 1);
    } while (n < 0 && errno == EINTR);
    close(fd);
    if (n < 0)
        return -1;
    buffer[n] = 0;
    return int(n);
}

int ParseInt(const char* text, int* value)
{
    char* end = nullptr;
    // Base 0 reads "0x1F" as 31 and "010" as 8. Text after the digits is ignored, so the newline
    // in "1\n" does no harm.
    const long v = strtol(text, &end, 0);
    if (end == text)
        return -1;
    *value = int(v);
    return 0;
}

}  // namespace

int LEDSTAT_set(LEDSTAT index, int value)
{
    // The unsigned cast turns a negative index into a huge one, so one comparison rejects both
    // ends.
    if (unsigned(index) >= unsigned(kStatus))
        return -1;
    LedStatusValues[index] = value;
    return 0;
}

int LEDSTAT_setLed(int led, int mode)
{
    if (led < 0 || led >= kLeds)
        return -1;
    const int line = LedTable[led].line;
    if (line < 0)
        return 0;
    switch (mode) {
    case 0:
    case 1:
        return GPIO_set(line, mode);
    case 2: {
        const int now = GPIO_get(line);
        // Any non-zero reading counts as high and is toggled to 0.
        return now < 0 ? now : GPIO_set(line, !now);
    }
    case 3:
        return 0;
    default:
        return -1;
    }
}

void LEDSTAT_close()
{
    // Results are ignored, so an LED that fails does not keep the others from being reset.
    for (int led = 0; led < kLeds; ++led)
        LEDSTAT_setLed(led, LedTable[led].initialMode);
}

int GPIO_set(int line, int level)
{
    if (line < 0)
        return 0;
    char path[kPathMax + 1];
    if (slprintf(path, "%s/gpio%d/value", GpioRoot, line) < 1)
        return -1;
    const int fd = open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = WriteAll(fd, level ? "1" : "0", 1);
    close(fd);
    return result;
}

int GPIO_get(int line)
{
    if (line < 0)
        return 0;
    char path[kPathMax + 1];
    char text[32];
    int value;
    // The order matters: text is parsed only after a successful read. An empty file passes the
    // read with 0 but fails in ParseInt, which finds no digit.
    if (slprintf(path, "%s/gpio%d/value", GpioRoot, line) < 1 || ReadFile(path, text, sizeof text) < 0 ||
        ParseInt(text, &value) < 0)
        return -1;
    return value;
}

int SYSFS_export(const char* text, const char* folder, const char* name)
{
    char path[kPathMax + 1];
    if (!text || !JoinPath(path, folder, name))
        return -1;
    const int fd = open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    const int result = WriteAll(fd, text, strlen(text) + 1);
    close(fd);
    return result;
}

int SYSFS_export(long long number, const char* folder, const char* name)
{
    // The longest 64-bit value, -9223372036854775808, needs 20 characters and the zero.
    char text[32];
    slprintf(text, "%lli", number);
    return SYSFS_export(text, folder, name);
}

int SYSFS_import(char* buffer, size_t size, const char* folder, const char* name)
{
    char path[kPathMax + 1];
    if (!JoinPath(path, folder, name))
        return -1;
    return ReadFile(path, buffer, size);
}

int SYSFS_import(int* value, const char* folder, const char* name)
{
    char text[32];
    if (!value || SYSFS_import(text, sizeof text, folder, name) <= 0)
        return -1;
    return ParseInt(text, value);
}
