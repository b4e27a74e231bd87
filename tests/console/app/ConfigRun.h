// Runs the console's configuration steps (INI file, then command line) in a child process with
// its own home and working folder, and reports the settings afterwards.
#pragma once
#include <string>
#include <vector>

#include "support/InChild.h"

struct ConfigScenario {
    std::string ini;                      // lumendesk.ini in the working folder; none when empty
    std::vector<std::string> args;        // after the program name
    std::string argv0 = "orvel-console";  // the program's first argument
};

// The child's result starts with "parse=<wx parser result> apply=<1|0>" (apply only when the
// command line parsed), then the text that report() returns.
testutil::ChildRun RunConfig(const std::string& home, const ConfigScenario& scenario, std::string (*report)());
