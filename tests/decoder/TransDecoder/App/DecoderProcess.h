// Runs the real orvel-decoder as a child process with a temporary HOME and working folder,
// its standard output and error in files that the test reads while it runs.
#pragma once
#include <fcntl.h>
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

class DecoderProcess {
public:
    using Env = std::vector<std::pair<std::string, std::string>>;

    DecoderProcess(const std::vector<std::string>& args, const Env& env = {})
    {
        out_ = dir_.file("stdout.txt");
        err_ = dir_.file("stderr.txt");
        start_ = std::chrono::steady_clock::now();
        pid_ = fork();
        if (pid_ == 0) {
            setenv("HOME", dir_.path().c_str(), 1);
            setenv("ORVEL_NO_RT", "1", 1);
            unsetenv("ORVEL_TEST_PROBE");
            unsetenv("ORVEL_TEST_TRANSPORT_FAIL");
            for (const auto& [k, v] : env)
                setenv(k.c_str(), v.c_str(), 1);
            int o = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int e = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || chdir(dir_.path().c_str()) != 0)
                _exit(99);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> argv;
            std::string prog = ORVEL_DECODER_PATH;
            argv.push_back(prog.data());
            std::vector<std::string> copy = args;
            for (auto& a : copy)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(prog.c_str(), argv.data());
            _exit(98);
        }
    }
    ~DecoderProcess()
    {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    DecoderProcess(const DecoderProcess&) = delete;
    DecoderProcess& operator=(const DecoderProcess&) = delete;

    std::string Out() const { return ReadFile(out_); }
    std::string Err() const { return ReadFile(err_); }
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
    pid_t Pid() const { return pid_; }

    // The exit status, or -1 when the process did not end within ms (or ended by a signal).
    int Wait(int ms)
    {
        int status = 0;
        bool done = Eventually(
            [&] {
                if (exited_)
                    return true;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    exited_ = true;
                    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                    end_ = std::chrono::steady_clock::now();
                }
                return exited_;
            },
            uint32_t(ms));
        return done ? status_ : -1;
    }
    // Milliseconds from start to exit.
    long Lifetime() const { return long(std::chrono::duration_cast<std::chrono::milliseconds>(end_ - start_).count()); }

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
    bool exited_ = false;
    int status_ = -1;
    std::chrono::steady_clock::time_point start_, end_;
};

}  // namespace testutil
