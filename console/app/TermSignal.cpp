#include "TermSignal.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "MainFrame.h"
#include "Settings.h"

namespace {

// Written by the handler, read by the window thread; a lock-free atomic is safe in a handler.
volatile sig_atomic_t g_pending = 0;
// Set once the main window has closed: the window thread no longer looks for signals (it may be
// waiting for the service), so the handler prints the lines itself, with write(2).
volatile sig_atomic_t g_exiting = 0;

void WriteLines(int sig)
{
    char line[48] = "###### receive sig_handle ";
    size_t n = 26;
    char digits[12];
    size_t d = 0;
    unsigned v = unsigned(sig);
    do {
        digits[d++] = char('0' + v % 10);
        v /= 10;
    } while (v && d < sizeof digits);
    while (d)
        line[n++] = digits[--d];
    line[n++] = '\n';
    for (int i = 0; i < 3; ++i)
        if (write(STDOUT_FILENO, line, n) < 0)
            return;
}

}  // namespace

extern "C" void term_handler(int sig)
{
    if (g_exiting)
        WriteLines(sig);
    else
        g_pending = sig;
}

void term_signal_exit_started()
{
    g_exiting = 1;
}

void install_term_handler()
{
    struct sigaction sa = {};
    sa.sa_handler = term_handler;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

bool handle_term_signal()
{
    const int sig = g_pending;
    if (!sig)
        return false;
    g_pending = 0;
    for (int i = 0; i < 3; ++i)
        printf("###### receive sig_handle %d\n", sig);
    if (_main_frame) {
        _main_frame->Close(false);
        printf("sent\n");
    }
    fflush(stdout);
    return true;
}
