// STAND-IN until the HTTP file source is built: local files only; a name that begins with "http"
// (any letter case) does not open.
#include <strings.h>

#include "TransDecoder/Receive/FileSource.h"

char HttpFileLogin[256];
char HttpFilePass[256];
char HttpFileOffset[256];

FILE* FS_fopen(const char* name, const char* mode)
{
    if (!name || strncasecmp(name, "http", 4) == 0)
        return nullptr;
    return fopen(name, mode);
}

size_t FS_fread(void* buffer, size_t size, size_t count, FILE* file) { return fread(buffer, size, count, file); }

int FS_feof(FILE* file) { return feof(file); }

int FS_fclose(FILE* file) { return fclose(file); }
