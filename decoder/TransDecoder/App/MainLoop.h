// The main thread's loop: opens the pipeline, restarts it on request and leaves on an exit.
#pragma once

// Runs until an exit request (or the pulltest limit); the pipeline is closed when it returns.
void Mainloop();
// Opens outputs, transport and decoder threads: 0, -1 (no transport), 1 (no video output) or
// another non-zero output result.
int StartupDecoder();
// Removes the "TEST" entry from the decoder's front-panel menu.
void SetupLcdMenu();
