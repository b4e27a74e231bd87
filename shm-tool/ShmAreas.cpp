/*
 * Builds shared-memory names from a changeable prefix, opens areas by name to print their size,
 * and releases what a MapArea holds. Opening leaves the descriptor in the caller's MapArea, so
 * CloseMapped has to follow if it is not to stay open.
 */
#include "ShmAreas.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

const char* map_path = "/";

void GetName(int kind, int index, char* out)
{
    int n = -1;
    switch (kind) {
    case kShmPicture:
        n = snprintf(out, kShmNameSize, "%svoltane_pic_%i", map_path, index);
        break;
    case kShmSound:
        n = snprintf(out, kShmNameSize, "%svoltane_pcm_%i", map_path, index);
        break;
    case kShmCommand:
        n = snprintf(out, kShmNameSize, "%svoltane_cmd", map_path);
        break;
    }
    // snprintf returns the full length without the terminator, so 256 already means a cut name. An
    // unknown kind leaves n at -1.
    if (n < 0 || size_t(n) >= kShmNameSize)
        out[0] = '\0';
}

void* GetMapped(MapArea& area, const char* name, int)
{
    printf("VLTN: GetMapped %s", name);
    area.fd = shm_open(name, O_RDWR, 0606);
    struct stat st {};
    if (area.fd < 0 || fstat(area.fd, &st) != 0) {
        printf("VLTN: Mapped file %s not found\n", name);
        return area.addr;
    }
    // The columns were laid out for 32-bit sizes; a larger area still shows its whole size.
    unsigned long long size = (unsigned long long)st.st_size;
    printf("File %s size: %9llul [%8lld KB]\n", name, size, (long long)(size / 1024));
    return area.addr;
}

void CloseMapped(MapArea& area)
{
    if (area.addr) {
        printf("VLTN: Closing Map Area %p", area.addr);
        // MAP_FAILED is not null, so it passes the outer test and must be kept from munmap.
        if (area.addr != MAP_FAILED)
            munmap(area.addr, area.len);
    }
    area.addr = nullptr;
    area.len = 0;
    if (area.fd != -1)
        close(area.fd);
    area.fd = -1;
}
