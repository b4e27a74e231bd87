// The still-image loaders on any bytes: the first byte picks BMP, PNG or raw YUV, the rest is the
// file. A picture comes out within the pixel bound or the bytes are refused; nothing is read past
// them.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "Modules/StillImage/FileLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t kind = data[0] % 3;
    ++data, --size;
    VideoFrame frame;
    if (kind == 0) {
        LoadBmpBytes(data, size, frame, "fuzz");
    } else if (kind == 1) {
        LoadPngBytes(data, size, frame, "fuzz");
    } else {
        // the YUV loader reads from a file: an anonymous one in memory
        const int fd = memfd_create("fuzz.yuv", 0);
        if (fd < 0)
            return 0;
        if (write(fd, data, size) == ssize_t(size)) {
            char path[64];
            snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
            LoadYuv(path, frame, size > 16 ? data[16] % 3 : 0);
        }
        close(fd);
    }
    frame.Free();
    return 0;
}
