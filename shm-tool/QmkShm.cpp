// qmkshm: lists ("-l") or removes ("-d") the encoder service's shared-memory areas. Only the first
// argument counts, and the status is 0 whatever was found or removed: cleanup scripts run it
// whether or not the service left anything behind.
#include <sys/mman.h>

#include <cstdio>
#include <cstring>

#include "ShmAreas.h"

namespace {

// Calls f with every area name in the tool's order: pictures, sounds, then the command area
// twice (its loop has always run two rounds, so it is listed twice and its second removal fails).
template <class F>
void ForEachName(F f)
{
    char name[kShmNameSize];
    for (int kind = kShmPicture; kind <= kShmCommand; ++kind) {
        int count = kind == kShmCommand ? 2 : kShmAreasPerKind;
        for (int index = 0; index < count; ++index) {
            GetName(kind, index, name);
            f(name);
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        printf("Uage:\n");
        printf("\t-l lists\n");
        printf("\t-d delete\n");
        return 0;
    }
    if (strcmp(argv[1], "-l") == 0) {
        ForEachName([](const char* name) {
            MapArea area;  // its descriptor stays open until the program ends
            printf("Name: %s\n", name);
            GetMapped(area, name, 0);
        });
    } else if (strcmp(argv[1], "-d") == 0) {
        ForEachName([](const char* name) { printf("Unlinking : %s, code=%d\n", name, shm_unlink(name)); });
    }
    return 0;
}
