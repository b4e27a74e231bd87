// The terminate and interrupt signals: the handler only records the signal; the window thread
// prints its lines and closes the main window as if the user had clicked its close button.
#pragma once

extern "C" void term_handler(int sig);

// Installs term_handler for SIGINT and SIGTERM, for the first such signal only (a second one
// ends the console by the system's default action).
void install_term_handler();

// Called on the window thread: carries out a recorded signal, if any. True when there was one.
bool handle_term_signal();

// The exit has begun (the main window is closing): a signal from now on prints its lines at once.
void term_signal_exit_started();
