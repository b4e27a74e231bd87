// Runs a piece of a test in a forked child, for code that changes process-wide state (settings,
// standard output, the working folder) which the next test must find untouched.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "support/TestUtil.h"

namespace testutil {

struct ChildRun {
    std::string result;  // what the child's function returned
    std::string out;     // its standard output
    std::string err;     // its standard error
    int status = -1;     // wait status
    bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// fn runs in the child with standard output and error in files; the child ends with status 0
// after fn returns (fn may end it otherwise).
inline ChildRun InChild(const std::function<std::string()>& fn)
{
    TempDir dir;
    const std::string out = dir.file("out"), err = dir.file("err"), res = dir.file("result");
    fflush(stdout);
    fflush(stderr);
    ChildRun run;
    pid_t pid = fork();
    if (pid == 0) {
        if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr))
            _exit(99);
        std::string r = fn();
        WriteFile(res, r);
        fflush(stdout);
        fflush(stderr);
        _exit(0);
    }
    if (pid > 0)
        waitpid(pid, &run.status, 0);
    run.result = ReadFile(res);
    run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

}  // namespace testutil
