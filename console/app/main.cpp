// orvel-console: the operator's window onto the decoder or the encoder service.
#include <wx/app.h>

#include "MainApp.h"

wxIMPLEMENT_APP_NO_MAIN(MainApp);

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
