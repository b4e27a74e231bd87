/*
 * Turns signals into either an immediate end of the process or an orderly exit request made
 * outside signal context. The handler writes the number of a first, orderly signal into a pipe;
 * the SignalWatch thread reads it and calls AppNeedExit, which a handler could not safely do
 * itself. SignalsInstall must therefore create pipe and thread before it registers the handler,
 * and SignalsClose ends the thread through the same pipe.
 */
#include "TransDecoder/App/Signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "Common/Log.h"
#include "Common/System.h"
#include "TransDecoder/Base/AppControl.h"

namespace {
// Shared by all signals and never reset: SIGTERM after SIGHUP already counts as repeated.
std::atomic<int> RepeatSignal{0};
// The handler takes -1 at the write end to mean that no pipe exists and ends the process instead.
int handOver[2] = {-1, -1};  // the handler writes the signal number, 0 ends the thread
HANDLE watchThread = nullptr;

// The array size gives the length at compile time, less the final zero byte, so a message needs
// only write(), which is allowed in a signal handler.
template <size_t N>
void Say(const char (&text)[N])
{
    ssize_t w = write(2, text, N - 1);
    (void)w;
}

uint32_t SignalWatch(void*)
{
    for (;;) {
        unsigned char sig = 0;
        ssize_t n = read(handOver[0], &sig, 1);
        // An interrupted read is no end of the pipe, so the thread goes back to waiting.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || sig == 0)
            return 0;
        if (sig == SIGINT)
            LogThreadList();
        AppNeedExit("SIGNAL handler");
    }
}

void Catch(int sig, const char* failText)
{
    if (signal(sig, signal_handler) == SIG_ERR)
        LogPrint(5, LogTimer(), "MAIN", "%s", failText);
}
}  // namespace

void signal_handler(int sig)
{
    // write() may change errno, and the interrupted code may be about to check it.
    int savedErrno = errno;
    Say("\n---------------- signal: signal_handler caught. executing sync ---------------- \n");
    const bool orderly = sig == SIGTERM || sig == SIGHUP || sig == SIGALRM || sig == SIGINT;
    const bool repeated = RepeatSignal.exchange(1) != 0;
    switch (sig) {
    case SIGTERM:
    case SIGHUP:
    case SIGALRM: Say("Caught SIGTERM: a termination request was sent to the program\n"); break;
    case SIGINT:
        if (repeated)
            Say("Caught SIGINT: interactive attention signal, probably a ctrl+c (repeated)\n");
        else
            Say("Caught SIGINT: interactive attention signal, probably a ctrl+c (first time)\n");
        break;
    case SIGSEGV: Say("Caught SIGSEGV: segfault\n"); break;
    case SIGBUS: Say("Caught SIGBUS: bus error\n"); break;
    case SIGILL: Say("Caught SIGILL: illegal instruction\n"); break;
    case SIGFPE: Say("Caught SIGFPE: arithmetic error\n"); break;
    case SIGABRT: Say("Caught SIGABRT: abort\n"); break;
    default: break;
    }
    // _exit skips exit handlers and static destructors, which could hang or fail in a process
    // stopped at an arbitrary point. Returning from a fault such as SIGSEGV would only run the
    // same instruction again.
    if (!orderly || repeated || handOver[1] < 0)
        _exit(128);
    unsigned char b = static_cast<unsigned char>(sig);
    ssize_t w = write(handOver[1], &b, 1);
    (void)w;
    errno = savedErrno;
}

void SignalsInstall()
{
    if (pipe2(handOver, O_CLOEXEC) == 0) {
        // With a full pipe the write fails at once and the result is ignored, rather than stalling
        // the interrupted thread.
        fcntl(handOver[1], F_SETFL, O_NONBLOCK);  // the handler never blocks
        watchThread = CreateThreadD(nullptr, 0, SignalWatch, nullptr, 0, nullptr, "SignalWatch");
    } else {
        LogPrint(5, LogTimer(), "MAIN", "Signal hand-over pipe failed: every signal ends the process at once");
    }
    Catch(SIGTERM, "Can't catch SIGTERM");
    Catch(SIGINT, "Can't catch SIGINT");
    Catch(SIGHUP, "Can't catch SIGHUP");
    Catch(SIGALRM, "Can't catch SIGALRM");
    Catch(SIGKILL, "Can't catch SIGKILL");
    Catch(SIGILL, "Can't catch SIGILL");
    Catch(SIGABRT, "Can't catch SIGABRT");
    Catch(SIGFPE, "Can't catch SIGFPE");
    Catch(SIGBUS, "Can't catch SIGBUS");
    Catch(SIGSEGV, "Can't catch SIGSEGV");
}

void SignalsClose()
{
    if (!watchThread)
        return;
    // No signal has number 0, so this byte cannot be mistaken for one.
    unsigned char quit = 0;
    ssize_t w = write(handOver[1], &quit, 1);
    (void)w;
    // The handle may be closed only after the thread has left its loop.
    WaitForSingleObject(watchThread, INFINITE);
    CloseHandle(watchThread);
    watchThread = nullptr;
}
