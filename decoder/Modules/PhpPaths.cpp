/*
 * Classifies paths named over the control port from stat results, so a link counts as what it
 * points to; the LUT check puts its path through sepesc first and passes on a usable file alone.
 */
#include "Modules/PhpPaths.h"

#include <sys/stat.h>

#include "Convert/LutFiles.h"
#include "TransDecoder/Base/LiveServer.h"

PortPathCheck PhpCheckFilePath(const char* path)
{
    struct stat st;
    if (!path || !*path || stat(path, &st) != 0)
        return kPathMissing;
    return S_ISREG(st.st_mode) && st.st_size <= kPortFileMax ? kPathUsable : kPathRefused;
}

bool PhpIsFolder(const char* path)
{
    struct stat st;
    return path && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

const char* PhpCheckLutFile(const char* path)
{
    char file[1024];
    sepesc(path ? path : "", file, sizeof file);
    return PhpCheckFilePath(file) == kPathUsable ? CheckLutFile(file) : "ERR";
}
