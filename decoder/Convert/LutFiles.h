// The LUT text files (1D and 3D cube files, the false-colour file): the line reading their readers
// share, and the check that tells which kind a file holds.
#pragma once
#include <cstdio>

#include "Common/Log.h"

constexpr int kLutTitleMax = 200;  // characters of a title
constexpr int kLutLineMax = 248;   // characters read as one line; the rest of a longer line comes next
constexpr int kLut1DMax = 65536;   // entries of a 1D curve
constexpr int kLut3DMax = 256;     // points along each axis of a 3D table

// A LUT file read line by line.
class CLutText {
public:
    CLutText() = default;
    ~CLutText();
    CLutText(const CLutText&) = delete;
    CLutText& operator=(const CLutText&) = delete;

    // Opens a regular file: a device or a pipe could never end, or never start.
    bool Open(const char* path);
    // Reads a stream the caller owns.
    void Attach(FILE* stream) { file_ = stream; }
    // The next line that is not skipped (one starting with a line feed, a carriage return or '#');
    // false at the end of the file.
    bool Next();
    char* Line() { return line_; }

private:
    FILE* file_ = nullptr;
    bool own_ = false;
    char line_[kLutLineMax + 1] = "";
};

// Reads the stream a reader was given, or else opens its path: a null or empty path fails silently,
// one that does not open logs "File %s not opened" under tag when log is set.
bool LutOpen(CLutText& text, FILE* stream, const char* path, bool log, const char* tag);

#define LUT_LOG(log, level, tag, ...)                                  \
    do {                                                               \
        if (log)                                                       \
            LogPrint((level), LogTimer(), (tag), __VA_ARGS__);         \
    } while (0)

// The title a file has unless it names one: the path from its last '/' (else backslash) on.
void LutDefaultTitle(char (&title)[kLutTitleMax + 1], const char* path);
// The text of a TITLE line after the keyword and the white space that follows it.
void LutSetTitle(char (&title)[kLutTitleMax + 1], const char* rest);
// A data line starts with a sign, a comma, a point, a slash or a digit.
bool LutIsDataLine(const char* line);
// The rest of the line when it starts with key (case-sensitive), else null.
const char* LutKeyword(const char* line, const char* key);

// Each loads the file with logging on and frees it again: true when it is a file of that kind.
bool CheckFileLut1D3(const char* path);
bool CheckFileLut3D(const char* path);
bool CheckFileFalseCol(const char* path);
// The kind of a LUT file as the control port answers it: "1D3", "3D", "FC", or "ERR" for none.
const char* CheckLutFile(const char* path);
