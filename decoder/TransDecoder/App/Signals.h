// Signal handling of the decoder process, as the console relies on it: SIGTERM, SIGHUP, SIGALRM and
// SIGINT ask for the orderly exit; SIGILL, SIGABRT, SIGFPE, SIGBUS and SIGSEGV, and any second signal,
// end the process at once with 128. In signal context only the messages, the repeat flag and the
// immediate end happen; a first signal is handed to the thread "SignalWatch", which logs the thread
// list (SIGINT) and asks for the orderly exit.
#pragma once

// Installed for the signals above (and tried for SIGKILL, which cannot be caught).
void signal_handler(int sig);
// Starts the hand-over thread and installs the handler (logging each signal that cannot be caught).
void SignalsInstall();
// Ends the hand-over thread (at the end of main).
void SignalsClose();
