// The encoder service's shared-memory areas as qmkshm sees them: their names, and opening one to
// report its size. The tool itself never maps an area; CloseMapped serves callers that do.
#pragma once
#include <cstddef>

// Prefix of every area name; a caller may point it at another prefix before making names.
extern const char* map_path;

// Kinds of area, each with indices 0 to kShmAreasPerKind - 1 (the command area has no index).
enum { kShmPicture = 0, kShmSound = 1, kShmCommand = 2 };
constexpr int kShmAreasPerKind = 32;

// Size of the buffer GetName writes: a name that would not fit comes out empty, like a bad kind.
constexpr size_t kShmNameSize = 256;

struct MapArea {
    int fd = -1;  // not 0: closing an area that was never opened must leave standard input alone
    void* addr = nullptr;
    size_t len = 0;
};

// Writes the name of area (kind, index) into out (kShmNameSize bytes); index is ignored for the
// command area, any other kind gives "".
void GetName(int kind, int index, char* out);

// Opens the named area without creating it and prints its size (or that it is missing); the
// descriptor stays in area.fd. Returns area.addr, which stays null. The last argument is unused.
void* GetMapped(MapArea& area, const char* name, int);

// Unmaps and closes what area holds and resets it.
void CloseMapped(MapArea& area);
