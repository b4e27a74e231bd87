// Signal handling of the decoder process. In signal context only the messages, the repeat flag and
// the immediate end with 128 happen; a first SIGINT or SIGTERM is handed to the thread "SignalWatch",
// which logs the thread list (SIGINT) and asks for the orderly exit.
#pragma once

// Installed for SIGTERM, SIGINT, SIGKILL and SIGSEGV.
void signal_handler(int sig);
// Starts the hand-over thread and installs the handler (logging each signal that cannot be caught).
void SignalsInstall();
// Ends the hand-over thread (at the end of main).
void SignalsClose();
