#include "Workspace.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

bool PlatOpenUrl(const std::string& url)
{
    std::string opener = "xdg-open", arg = url;
    char* argv[] = {opener.data(), arg.data(), nullptr};
    // The opener runs in a grandchild, so nothing is left for this process to collect.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            execvp(argv[0], argv);
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    pid_t r;
    do
        r = waitpid(child, &status, 0);
    while (r < 0 && errno == EINTR);
    return r == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
