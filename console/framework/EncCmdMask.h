// Secrets never reach the console's output: the stream key, the pull password and the password
// part of the live connection are shown as asterisks wherever a command or an answer is printed.
#pragma once
#include <string>

// A command as it may be printed: the value of a "set::" of a secret tag masked.
std::string _maskEncCmd(const std::string& cmd);

// The answer to cmd as it may be printed: the password part of the live connection masked.
std::string _maskEncReply(const std::string& cmd, const std::string& reply);
