#include "TermSignal.h"

#include <csignal>
#include <cstdio>

#include "MainFrame.h"
#include "Settings.h"

namespace {

// Written by the handler, read by the window thread; a lock-free atomic is safe in a handler.
volatile sig_atomic_t g_pending = 0;

}  // namespace

extern "C" void term_handler(int sig)
{
    g_pending = sig;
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
