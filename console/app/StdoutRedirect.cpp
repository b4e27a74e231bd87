/*
 * Points standard output at a file by replacing its descriptor, so code that already prints needs
 * no change. Both public redirects share Redirect, which adds flushing and error reporting around
 * move_stdout_to_file.
 */
#include "StdoutRedirect.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ColorPrint.h"

namespace {

constexpr mode_t kPrivateFile = 0600;

bool Redirect(const std::string& path, bool also_stderr, bool truncate)
{
    // Text still buffered would otherwise be written to the new file.
    fflush(stdout);
    fflush(stderr);
    if (!move_stdout_to_file(path.c_str(), also_stderr, truncate)) {
        printc_red("ERR: cannot redirect stdout to %s: %s\n", path.c_str(), strerror(errno));
        return false;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return true;
}

}  // namespace

bool move_stdout_to_file(const char* path, bool also_stderr, bool truncate)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0), kPrivateFile);
    if (fd < 0)
        return false;
    // Has to precede the next dup2; afterwards descriptor 1 is the file, and standard error would
    // follow it there.
    if (also_stderr)
        dup2(STDOUT_FILENO, STDERR_FILENO);
    dup2(fd, STDOUT_FILENO);
    close(fd);
    return true;
}

bool redirect_console_stdout(const std::string& path)
{
    return Redirect(path, true, true);
}

void redirectStdout2file(const std::string& path, bool also_stderr)
{
    if (path.empty())
        return;
    printc_gre("## Redirect stdout => %s\n", path.c_str());
    Redirect(path, also_stderr, false);
}
