// The application mode and the file names that go with it, derived from the mode word APP_MODE.
#pragma once

// "Voltane" gives 1, "Orvel" 2 (with the decoder as service program), "Normal" or "Original" 0,
// anything else 1; tested in that order, case-sensitively, as parts of the word.
void setupAppMode();

// Sets APP_MODE to "Orvel" when the file-name part of the program's first argument holds it.
void setupAppModeFromProgramName(const char* argv0);
