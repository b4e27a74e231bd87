// orvel-console: the operator's window onto the decoder or the encoder service.
#include <wx/app.h>

#include <cstdio>

#include "MainApp.h"

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    // Whole lines, at once: the service child writes into the same output, and a log read
    // while the console runs shows where it is.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    return wxEntry(argc, argv);
}
