#include "Modules/StillImage/StillFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
bool IsRegular(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

int StillOpenRead(const char* path)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return -1;
    if (!IsRegular(fd)) {
        close(fd);
        return -1;
    }
    return fd;
}

bool StillReadFile(const char* path, std::vector<uint8_t>& bytes, size_t maxBytes)
{
    const int fd = StillOpenRead(path);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && st.st_size >= 0 && uint64_t(st.st_size) <= maxBytes;
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        bytes.resize(got);  // a file that shrank while read is parsed as what arrived
    }
    close(fd);
    return ok;
}

int StillCreateFile(const char* path)
{
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return -1;
    const bool regular = IsRegular(fd);
    if (!regular || ftruncate(fd, 0) != 0) {
        const int err = regular ? errno : EINVAL;
        close(fd);
        errno = err;
        return -1;
    }
    (void)fchmod(fd, 0644);  // an existing file takes the mode of a new one
    return fd;
}
