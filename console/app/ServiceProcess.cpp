/*
 * Starts the service program with fork and execve, follows it without blocking and ends it in
 * steps. The pair pid and collected_ carries the state: poll is where the service is waited for,
 * and once collected_ is true its id is not signalled again. stopbgenc asks the service to quit,
 * then signals it, then waits for it to be collected. _setBgEncParams has to run before startbgenc
 * for the file name to match the version. preStartExec waits for its own child and does not touch
 * this state.
 */
#include "ServiceProcess.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ColorPrint.h"
#include "Paths.h"
#include "Settings.h"
#include "SlowExec.h"
#include "StdoutRedirect.h"
#include "Cocoa/Bundle.h"

extern char** environ;

BGEncMan bgenc;
std::vector<std::string> enc_param;

namespace {

constexpr size_t kMaxWords = 37;
constexpr int kQuitRounds = 11;
constexpr int kQuitRoundMs = 500;
// After the signal: how long the child may take for its orderly end before it is left to the
// system (the decoder's own exit watchdog ends it within 5 s).
constexpr int kEndWaitMs = 6000;

// The regular-file test is needed because a folder can pass the execute check as well.
bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Used in the forked child, where plain write avoids the stdio buffers copied from the console. A
// partial write continues where it stopped, and an interrupted one is repeated.
void WriteAll(const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += size_t(n);
    }
}

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

std::vector<std::string> BGEncMan::split_enc_param(const std::string& path, const std::string& params)
{
    std::vector<std::string> args{path};
    size_t start = 0;
    // args already holds the path, so "<=" leaves room for 37 words behind it. For "a  b" the
    // second blank gives an empty piece that is skipped, and the result is path, "a", "b". At the
    // last word start moves past the end and the loop stops.
    while (start <= params.size() && args.size() <= kMaxWords) {
        size_t blank = params.find(' ', start);
        if (blank == std::string::npos)
            blank = params.size();
        if (blank > start)
            args.push_back(params.substr(start, blank - start));
        start = blank + 1;
    }
    return args;
}

void BGEncMan::startbgenc()
{
    const std::string path = MAC_ENC_DIRNAME + (MAC_ENC_DIRNAME.empty() || MAC_ENC_DIRNAME.back() == '/' ? "" : "/") +
                             MAC_ENC_FNAME;
    if (!IsExecutableFile(path)) {
        printc_red("e#file %s not executable\n", path.c_str());
        return;
    }
    printc_gre("#file %s executable\n", path.c_str());

    // Everything the child needs is made here: between fork and exec it only writes, opens,
    // duplicates descriptors and changes folder.
    enc_param = split_enc_param(path, MAC_ENC_PARAMS);
    // These pointers refer to the strings in enc_param, which must not change before execve has
    // used them.
    std::vector<char*> argv;
    std::string options;
    for (size_t i = 0; i < enc_param.size(); ++i) {
        argv.push_back(enc_param[i].data());
        options += _sprintc(0, "\t enc opt %0zu: %s\n", i, enc_param[i].c_str());
    }
    argv.push_back(nullptr);
    const std::string out = MAC_ENC_FILE4STDOUT;
    const std::string resources = PlatResourcePath();
    const std::string redirectLine = _sprintc(3, "## Redirect stdout => %s\n", out.c_str());
    const std::string chdirLine = _sprintc(3, "e#chdir to:%s\n", resources.c_str());

    // Text still in the buffers would be copied into the child by fork and could appear twice.
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        fprintf(stderr, "%s: %s\n", path.c_str(), strerror(errno));
        // With pid 0 and collected_ true, a later stopbgenc or signalChild does nothing.
        pid = 0;
        collected_ = true;
        return;
    }
    if (child == 0) {
        if (!out.empty()) {
            // Standard error is tied to the console's present output before standard output moves;
            // done afterwards, it would follow the file.
            dup2(STDOUT_FILENO, STDERR_FILENO);
            WriteAll(redirectLine);
            move_stdout_to_file(out.c_str(), false, false);
        }
        WriteAll(options);
        WriteAll(chdirLine);
        if (chdir(resources.c_str()) != 0) {
            // The service starts all the same, in the console's folder.
        }
        execve(path.c_str(), argv.data(), environ);
        // Reached only when execve fails. _exit skips the exit handlers and buffers inherited from
        // the console.
        _exit(0);
    }
    pid = child;
    collected_ = false;
}

int BGEncMan::poll()
{
    if (collected_ || pid <= 0)
        return 0;
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == 0)
        return 1;
    if (r == pid || (r < 0 && errno == ECHILD)) {
        // Ended (or no longer ours to wait for): its id may be taken by another process now.
        collected_ = true;
        return 0;
    }
    // Another wait error, such as an interruption, leaves collected_ false, so the next call asks
    // again.
    return -1;
}

bool BGEncMan::collected()
{
    return poll() == 0;
}

// A child that has ended but is not yet collected keeps its id reserved, so the id cannot pass to
// another process between poll and kill.
int BGEncMan::signalChild(int sig)
{
    if (poll() != 1)
        return -1;
    return kill(pid, sig);
}

void BGEncMan::stopbgenc(bool)
{
    if (pid == 0)
        return;
    if (_SEND_QUIT_CMD_ON_CLOSE) {
        printc_red("sending \"quit\" cmd...\n");
        _send_cmd_to_enc("quit", ENC_HOST, ENC_PORT, false, true, nullptr);
        // Both ways out of the loop lead to the checks below, so a service that ignores "quit" is
        // still signalled.
        for (int round = 0; round < kQuitRounds; ++round) {
            const int state = poll();
            if (state == 0) {
                printc_gre("app seems stopped: %d\n", pid);
                break;
            }
            if (state < 0) {
                perror("waitpid()");
                break;
            }
            printc_red("still waiting for end of app..\n");
            SleepMs(kQuitRoundMs);
        }
    }
    if (collected()) {
        printc_gre("## service %d has ended, nothing to stop\n", pid);
        return;
    }
    // A configured signal is sent at once, without the delay. Otherwise SIGTERM is used, and the
    // delayed call checks the child again when it runs, so one that ended meanwhile gets no
    // signal.
    if (_BG_ENC_KILL_SIGNAL != 0) {
        signalChild(_BG_ENC_KILL_SIGNAL);
    } else {
        printc_yel("## kill %d\n", pid);
        if (DELAY_BEFORE_KILL_ENCODER < 1)
            signalChild(SIGTERM);
        else
            _slowExec([this] { return signalChild(SIGTERM); }, (unsigned long)DELAY_BEFORE_KILL_ENCODER, 2);
    }
    // Up to 600 rounds of 10 ms; each one tries to collect the child, so no ended process is left
    // behind.
    for (int waited = 0; waited < kEndWaitMs; waited += 10) {
        if (collected()) {
            printc_gre("## service %d ended\n", pid);
            return;
        }
        SleepMs(10);
    }
    printc_red("## service %d still runs after %d ms, left to the system\n", pid, kEndWaitMs);
}

// Sets the version and file name together: 5 stays 5, while 0 or 4 becomes 3 with the ZOLT3 file.
void _setBgEncParams()
{
    if (MAC_ENC_VER == 5) {
        MAC_ENC_FNAME = MAC_ENC_FNAME_5;
        return;
    }
    // Version 0 (no service) and an unnamed version start the ZOLT3 program on this platform.
    if (MAC_ENC_VER != 3)
        MAC_ENC_VER = 3;
    MAC_ENC_FNAME = MAC_ENC_FNAME_3;
}

int preStartExec()
{
    if (exe_pre_start.empty())
        return 0;
    const std::string path = _getAppPath(exe_pre_start);
    printf("#### exe-pre-start specified: %s\n", path.c_str());
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        printc_red("#### ERR: file not exists: %s\n", path.c_str());
        return -2;
    }
    if (access(path.c_str(), X_OK) != 0) {
        printc_red("#### ERR: file not executable: %s\n", path.c_str());
        return -3;
    }
    printf("## execute pre-start exe...\n");
    fflush(stdout);
    fflush(stderr);
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    const pid_t child = fork();
    if (child == 0) {
        execv(path.c_str(), argv);
        // 127 is the shell's usual status for a command that could not be run; the console
        // receives it as the exit status.
        _exit(127);
    }
    int status = 0;
    pid_t r = -1;
    if (child > 0) {
        // A signal arriving in the console can interrupt the wait, which is then repeated.
        do
            r = waitpid(child, &status, 0);
        while (r < 0 && errno == EINTR);
    }
    if (r != child) {
        printc_red("#### ERR: pre-start program not run: %s\n", strerror(errno));
        return -1;
    }
    printf("## pre-start done\n");
    // An end by signal is reported as the shell does: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
