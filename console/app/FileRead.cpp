/*
 * Reads small files in chunks under a size limit, and saves files by filling a temporary sibling
 * that then takes over the target's name. The two functions share no state.
 */
#include "FileRead.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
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
        // Checked before appending, so text never outgrows the limit; a file of exactly limit
        // bytes is accepted.
        if (text.size() + n > limit) {
            result = FileRead::TooLarge;
            break;
        }
        text.append(chunk, n);
        // A short count means end of file or a read error, and only ferror tells them apart.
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

bool write_replacing(const std::string& path, const std::string& data, mode_t mode)
{
    // A name of this process's own beside the file; O_EXCL never takes over someone else's.
    static std::atomic<unsigned> serial{0};
    std::string tmp;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        tmp = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(serial++);
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // Only a name already taken is worth another try with the next serial.
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // Synced before the rename, so the final name is not given to data still unwritten.
    const bool ok = done == data.size() && fsync(fd) == 0;
    // close comes first in the chain so that it runs even after a failed write.
    if (close(fd) != 0 || !ok || rename(tmp.c_str(), path.c_str()) != 0) {
        unlink(tmp.c_str());
        return false;
    }
    return true;
}
