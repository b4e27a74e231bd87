/*
 * Joins a file name to the configured picture folder; when the program's own folder cannot be
 * found, the default becomes "./Resources", relative to the working directory.
 */
#include "TransDecoder/Base/ResourcePath.h"

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Common/SysFiles.h"

int ResourceFile(const char* name, char* dst, size_t size)
{
    char programDir[1024];
    char fallback[1100];
    slprintf(fallback, "%s/Resources", GetProgramDir(programDir, sizeof programDir) ? programDir : ".");
    char folder[1024];
    DefSection->GetStr("ResourcePath", folder, fallback);
    return slprintf(dst, size, "%s/%s", folder, name);
}
