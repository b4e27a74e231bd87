// Runs a program of the project as a child process with a temporary HOME and working folder,
// its standard output and error in files that the test reads while it runs.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/TestUtil.h"

namespace testutil {

struct ChildSpec {
    using Env = std::vector<std::pair<std::string, std::string>>;
    std::string program;
    std::vector<std::string> args;
    std::string argv0;                                        // the program's path when empty
    std::vector<std::string> unset;                           // variables removed first
    Env env;                                                  // then set, in order (HOME is the folder)
    std::vector<std::pair<std::string, std::string>> files;  // name, content: put into the folder first
    bool terminal = false;  // standard input is a terminal that Type writes to
};

class ChildProcess {
public:
    using Env = ChildSpec::Env;

    explicit ChildProcess(const ChildSpec& spec)
    {
        out_ = dir_.file("stdout.txt");
        err_ = dir_.file("stderr.txt");
        for (const auto& [name, content] : spec.files)
            WriteFile(dir_.file(name), content);
        if (spec.terminal) {
            terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
            if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0 || !ptsname(terminal_))
                return;  // Pid() stays -1
        }
        const std::string terminalName = terminal_ >= 0 ? ptsname(terminal_) : "";
        start_ = std::chrono::steady_clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", dir_.path().c_str(), 1);
            for (const std::string& name : spec.unset)
                unsetenv(name.c_str());
            for (const auto& [k, v] : spec.env)
                setenv(k.c_str(), v.c_str(), 1);
            int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || chdir(dir_.path().c_str()) != 0)
                _exit(99);
            dup2(o, 1);
            dup2(e, 2);
            if (!terminalName.empty()) {
                const int t = open(terminalName.c_str(), O_RDWR);
                if (t < 0)
                    _exit(97);
                dup2(t, 0);
            }
            std::vector<std::string> texts{spec.argv0.empty() ? spec.program : spec.argv0};
            texts.insert(texts.end(), spec.args.begin(), spec.args.end());
            std::vector<char*> argv;
            for (std::string& t : texts)
                argv.push_back(t.data());
            argv.push_back(nullptr);
            execv(spec.program.c_str(), argv.data());
            _exit(98);
        }
    }
    ~ChildProcess()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (terminal_ >= 0)
            close(terminal_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }
    // The child's HOME and working folder.
    const std::string& Home() const { return dir_.path(); }

    // Waits (bounded) until text appears in standard output (or standard error).
    bool WaitFor(const std::string& text, int ms, bool inErr = false)
    {
        return Eventually([&] { return (inErr ? Err() : Out()).find(text) != std::string::npos; }, uint32_t(ms));
    }
    // Waits until text has appeared count times in standard output.
    bool WaitForCount(const std::string& text, int count, int ms)
    {
        return Eventually([&] { return Count(Out(), text) >= count; }, uint32_t(ms));
    }
    void Signal(int sig) { kill(pid_, sig); }
    // Types text on the child's terminal (ChildSpec::terminal).
    bool Type(const std::string& text)
    {
        return terminal_ >= 0 && write(terminal_, text.data(), text.size()) == ssize_t(text.size());
    }
    pid_t Pid() const { return pid_; }

    // True once the child has ended (collected here).
    bool Exited()
    {
        int status = 0;
        if (!exited_ && waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            end_ = std::chrono::steady_clock::now();
        }
        return exited_;
    }
    // The exit status, or -1 when the process did not end within ms (or ended by a signal).
    int Wait(int ms)
    {
        return Eventually([&] { return Exited(); }, uint32_t(ms)) ? status_ : -1;
    }
    // Milliseconds from start to exit.
    long Lifetime() const { return long(std::chrono::duration_cast<std::chrono::milliseconds>(end_ - start_).count()); }
    // Milliseconds since the start.
    long Age() const
    {
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                        .count());
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

private:
    TempDir dir_;
    std::string out_, err_;
    pid_t pid_ = -1;
    int terminal_ = -1;  // the terminal's controlling side
    bool exited_ = false;
    int status_ = -1;
    std::chrono::steady_clock::time_point start_, end_;
};

}  // namespace testutil
