// The application object: reads the configuration in its fixed order, then builds the main window.
#pragma once
#include <wx/app.h>

class MainApp : public wxApp {
public:
    ~MainApp() override;
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnCmdLineError(wxCmdLineParser& parser) override;
};

wxDECLARE_APP(MainApp);
