/*
 * Supplies LUT text files line by line and tells their kind. LutOpen attaches a stream or opens a
 * path, after which Next is called until it returns false, and the helpers sort each line into
 * keyword or data. CheckLutFile instead tries whole loads in turn.
 */
#include "Convert/LutFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstring>

#include "Common/StrUtils.h"
#include "Convert/ColorLut1D.h"
#include "Convert/ColorLut3D.h"
#include "Convert/FalseColor.h"

CLutText::~CLutText()
{
    // An attached stream stays open for its owner.
    if (own_ && file_)
        fclose(file_);
}

bool CLutText::Open(const char* path)
{
    // Non-blocking, so that a pipe without a writer cannot hold the caller at open.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // Checked on the open descriptor, so the file tested is the one that is read.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return false;
    }
    file_ = fdopen(fd, "r");
    if (!file_) {
        // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose does it.
        close(fd);
        return false;
    }
    own_ = true;
    return true;
}

bool CLutText::Next()
{
    if (!file_)
        return false;
    // The tail of an overlong line arrives as a line of its own and is skipped too if it starts
    // with '#'.
    while (fgets(line_, sizeof line_, file_)) {
        const char c = line_[0];
        if (c != '\n' && c != '\r' && c != '#')
            return true;
    }
    return false;
}

bool LutOpen(CLutText& text, FILE* stream, const char* path, bool log, const char* tag)
{
    if (stream) {
        text.Attach(stream);
        return true;
    }
    if (!path || !*path)
        return false;
    if (text.Open(path))
        return true;
    LUT_LOG(log, 5, tag, "File %s not opened", path);
    return false;
}

void LutDefaultTitle(char (&title)[kLutTitleMax + 1], const char* path)
{
    const char* name = path ? strrchr(path, '/') : nullptr;
    if (!name && path)
        name = strrchr(path, '\\');
    // The separator is kept: "/luts/a.cube" gives "/a.cube".
    sstrcpy(title, name ? name : path ? path : "");
}

void LutSetTitle(char (&title)[kLutTitleMax + 1], const char* rest)
{
    while (isspace(static_cast<unsigned char>(*rest)))
        ++rest;
    sstrcpy(title, rest);
}

// strchr also finds the terminating null, so an empty line must be ruled out first.
bool LutIsDataLine(const char* line) { return *line && strchr("+,-./0123456789", *line); }

const char* LutKeyword(const char* line, const char* key)
{
    const size_t n = strlen(key);
    // Only a prefix is compared, so a longer word starting with key matches too.
    return strncmp(line, key, n) == 0 ? line + n : nullptr;
}

bool CheckFileLut1D3(const char* path)
{
    ColorLut1D3 lut;
    return lut.LoadFromFile(path, true);
}

bool CheckFileLut3D(const char* path)
{
    ColorLut3D lut;
    return lut.LoadFromFile(path, true);
}

bool CheckFileFalseCol(const char* path)
{
    FalseColor table;
    return table.LoadFromFile(path, true);
}

const char* CheckLutFile(const char* path)
{
    // The order matters: a file that several loaders accept is reported as the first kind.
    if (CheckFileLut1D3(path))
        return "1D3";
    if (CheckFileLut3D(path))
        return "3D";
    if (CheckFileFalseCol(path))
        return "FC";
    return "ERR";
}
