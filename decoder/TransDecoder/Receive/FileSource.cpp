/*
 * Sends each call either to the C library or to one kept HTTP source. The name decides at open;
 * after that the handle alone decides, since HTTP files share one reserved address that is
 * compared and never dereferenced. A second HTTP open reuses the same source and returns the same
 * handle.
 */
#include "TransDecoder/Receive/FileSource.h"

#include <strings.h>

#include <memory>

#include "Common/Log.h"
#include "TransDecoder/Receive/HttpSource.h"

char HttpFileLogin[256];
char HttpFilePass[256];
char HttpFileOffset[256];

namespace {

// The one HTTP source, made at the first HTTP open and kept; its handle is an address that only
// these calls know.
std::unique_ptr<HTTSRC> phttp_src;
char HttpHandle;
FILE* const phttp_file = reinterpret_cast<FILE*>(&HttpHandle);

bool IsHttp(FILE* file) { return file == phttp_file && phttp_src; }

}  // namespace

FILE* FS_fopen(const char* name, const char* mode)
{
    if (!name)
        return nullptr;
    if (strncasecmp(name, "http", 4) != 0)
        return fopen(name, mode);
    LogPrint(3, LogTimer(), "FSRC", "HTTP open resquest, URL=%s", name);
    if (!phttp_src)
        phttp_src = std::make_unique<HTTSRC>();
    if (phttp_src->fopen(name, nullptr, HttpFileLogin, HttpFilePass))
        return phttp_file;
    // Without the source IsHttp turns false, so a handle from an earlier HTTP open reads as ended.
    phttp_src.reset();
    return nullptr;
}

size_t FS_fread(void* buffer, size_t size, size_t count, FILE* file)
{
    if (IsHttp(file))
        return phttp_src->freadRaw(buffer, size, count);
    // The reserved address must not reach fread: no FILE lies behind it.
    return file && file != phttp_file ? fread(buffer, size, count, file) : 0;
}

int FS_feof(FILE* file)
{
    if (IsHttp(file))
        return phttp_src->Status() != HTTSRC::kData;
    return file && file != phttp_file ? feof(file) : 1;
}

int FS_fclose(FILE* file)
{
    if (IsHttp(file)) {
        phttp_src->Close();
        return 0;
    }
    return file && file != phttp_file ? fclose(file) : EOF;
}

void FS_SetCancel(FILE* file, const std::atomic<bool>* flag)
{
    if (IsHttp(file))
        phttp_src->SetCancel(flag);
}
