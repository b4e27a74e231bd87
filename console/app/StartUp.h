// The steps of the console's start sequence that the application object runs in order.
#pragma once
#include <string>

class wxCmdLineParser;

// Configuration before the command line: the mode from the program's name, the folders and the
// INI file (with the program-data paths completed after it).
void configure_before_cmdline(const char* argv0);

// Applies the parsed command line over the INI values (a switch only turns its setting on), then
// loads the preference file. False ends start-up (a service port below 100); "unit-test" and
// "t" end the process.
bool apply_cmdline(const wxCmdLineParser& parser);

// An empty line, "<appName> Ver. <versionStr>" and the product's banner.
void printLogo();

// The relay-server list, and the pre-start program.
void load_misc();
