// Standard output into a file: the console's own (option -o, "redirect-stdout-to") and the
// service child's ("mac-exe-stdout-file"). The files are private to the user (0600): the
// programs' output can carry addresses and settings.
#pragma once
#include <string>

// Only open, dup2 and close, so a child may call it between fork and exec. With also_stderr,
// standard error first becomes a copy of standard output (it keeps going where that went).
// truncate empties the file; otherwise writing starts at its beginning over what was there.
bool move_stdout_to_file(const char* path, bool also_stderr, bool truncate);

// The console's own output from here on goes to the file (truncated), line-buffered. False (and
// reported) when the file cannot be opened; output then stays where it was.
bool redirect_console_stdout(const std::string& path);

// "## Redirect stdout => <path>" on the current output, then the same without truncating. An
// empty path does nothing.
void redirectStdout2file(const std::string& path, bool also_stderr);
