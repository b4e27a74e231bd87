#include "LogWatch.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "ColorPrint.h"
#include "Settings.h"

namespace {

constexpr int kPiece = 999;
constexpr int kKeepFree = 200;
constexpr int kGetsPiece = 299;

struct File {
    explicit File(const std::string& path) : f(fopen(path.c_str(), "rb")) {}
    ~File()
    {
        if (f)
            fclose(f);
    }
    FILE* f;
};

// Counts the file's line feeds (its lines) and finds where line count - (keep - 1) starts, the
// first of the last keep lines (the file's start for a short file).
long CountLines(FILE* f, long keep, long& start)
{
    std::deque<long> ends;  // offsets just behind the last keep + 1 line feeds
    long count = 0, pos = 0;
    char chunk[65536];
    rewind(f);
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) {
        for (const char* p = chunk; (p = static_cast<const char*>(memchr(p, '\n', size_t(chunk + n - p)))); ++p) {
            ++count;
            ends.push_back(pos + (p - chunk) + 1);
            if (long(ends.size()) > keep + 1)
                ends.pop_front();
        }
        pos += long(n);
    }
    // That line starts behind line feed count - keep.
    start = count > keep ? ends.front() : 0;
    return count;
}

// Where the file's last `keep` lines start, a final line feed not counting as a line.
long TailStart(FILE* f, long size, long keep)
{
    long pos = size;
    long seen = 0;
    bool skipFinal = true;
    char chunk[65536];
    while (pos > 0) {
        const long step = pos < long(sizeof chunk) ? pos : long(sizeof chunk);
        pos -= step;
        if (fseek(f, pos, SEEK_SET) != 0 || fread(chunk, 1, size_t(step), f) != size_t(step))
            return 0;
        for (long i = step - 1; i >= 0; --i) {
            if (chunk[i] != '\n')
                continue;
            if (skipFinal && pos + i == size - 1)
                continue;
            if (++seen == keep)
                return pos + i + 1;
        }
        skipFinal = false;
    }
    return 0;
}

// One piece of a line: up to kPiece bytes or through its line feed. Zero bytes are shown as
// blanks: the page gets a C text.
size_t ReadPiece(FILE* f, char* piece, bool& lineEnd)
{
    size_t len = 0;
    lineEnd = false;
    int c;
    while (len < size_t(kPiece) && (c = getc(f)) != EOF) {
        piece[len++] = c ? char(c) : ' ';
        if (c == '\n') {
            lineEnd = true;
            break;
        }
    }
    return len;
}

}  // namespace

EncLogWatch::EncLogWatch() : BaseWatch(false, 1000) {}

void EncLogWatch::_exec()
{
    const std::string path = encoder_log;
    if (_ENCODER_LOG_USE_GETS) {
        wholeFilePass(path);
        return;
    }
    if (ending())
        return;
    File file(path);
    struct stat st;
    if (!file.f || fstat(fileno(file.f), &st) != 0) {
        fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno));
        return;
    }
    // A file smaller than at the last pass was rotated or cleared: its last lines are read anew.
    // The size is kept either way, so that a second shrink right after is seen as well.
    const long size = long(st.st_size);
    if (size < lastSize_ || offset_ > size)
        nextLine_ = 0;
    lastSize_ = size;
    if (nextLine_ == 0) {
        long start = 0;
        const long count = CountLines(file.f, kTailLines, start);
        if (count < 1) {
            printf("## no data?\n");
            return;
        }
        nextLine_ = count - (kTailLines - 1) > 1 ? count - (kTailLines - 1) : 1;
        offset_ = start;
    }
    const bool tail = _ENCODER_LOG_FETCH_TYPE == 1;
    const long from = tail ? TailStart(file.f, size, kTailLines) : offset_;
    if (fseek(file.f, from, SEEK_SET) != 0)
        return;

    std::string text;
    int lines = 0;
    bool midLine = false;
    char piece[kPiece];
    for (;;) {
        bool lineEnd;
        const size_t len = ReadPiece(file.f, piece, lineEnd);
        if (len == 0)
            break;
        if (text.size() + len + 1 > size_t(kBufferSize)) {
            printc_red("buf almost full, stop\n");
            fseek(file.f, -long(len), SEEK_CUR);
            break;
        }
        text.append(piece, len);
        if (!midLine)
            ++lines;
        midLine = !lineEnd;
        if (size_t(kBufferSize) - (text.size() + 1) < size_t(kKeepFree)) {
            printc_red("buf almost full, stop\n");
            break;
        }
    }
    // A line cut by the full buffer is not read again: the next pass starts behind it.
    if (midLine) {
        int c;
        while ((c = getc(file.f)) != EOF && c != '\n') {
        }
    }
    printf("read %d lines..\n", lines);
    if (lines == 0) {
        printf("no new lines\n");
        return;
    }
    if (!tail)
        offset_ = ftell(file.f);
    nextLine_ += lines;
    printf("## p:%ld read: %d:%lu\n", nextLine_, lines, static_cast<unsigned long>(text.size()));
    char* buf = static_cast<char*>(malloc(text.size() + 1));
    if (!buf)
        return;
    memcpy(buf, text.c_str(), text.size() + 1);
    _postDataEvent(buf, int(text.size()));
}

void EncLogWatch::wholeFilePass(const std::string& path)
{
    File file(path);
    if (!file.f)
        return;
    std::vector<std::string> ring(kTailLines);
    size_t next = 0, filled = 0;
    char line[kGetsPiece + 1];
    while (!ending() && fgets(line, sizeof line, file.f)) {
        ring[next] = line;
        next = (next + 1) % ring.size();
        if (filled < ring.size())
            ++filled;
    }
    std::string text;
    for (size_t i = 0; i < filled; ++i)
        text += ring[(next + ring.size() - filled + i) % ring.size()];
    printf(" total bytes: %d\n", int(text.size()));
    char* buf = static_cast<char*>(malloc(text.size() + 1));
    if (!buf)
        return;
    memcpy(buf, text.c_str(), text.size() + 1);
    _postDataEvent(buf, int(text.size() + 1));
}
