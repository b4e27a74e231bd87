#include "FileRead.h"

#include <cerrno>
#include <cstdio>

FileRead read_small_file(const std::string& path, size_t limit, std::string& text)
{
    text.clear();
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return errno == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    FileRead result = FileRead::Ok;
    char chunk[16384];
    for (;;) {
        const size_t n = fread(chunk, 1, sizeof chunk, f);
        if (text.size() + n > limit) {
            result = FileRead::TooLarge;
            break;
        }
        text.append(chunk, n);
        if (n < sizeof chunk) {
            if (ferror(f))
                result = FileRead::Unreadable;
            break;
        }
    }
    fclose(f);
    if (result != FileRead::Ok)
        text.clear();
    return result;
}
