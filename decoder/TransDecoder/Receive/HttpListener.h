// The HTTP hand-off listener: a web portal opened in a browser on this machine hands the decoder a
// live-server connection or a file on a server to play by sending the browser to 127.0.0.1:3696.
// The listener stores the values, asks for a pipeline restart and redirects the browser back.
#pragma once
#include <atomic>

#include "Common/Modules.h"
#include "Common/System.h"
#include "Common/TskStage.h"

class CHttpListener : public Modules::CModule, public CTskStage {
public:
    CHttpListener();
    ~CHttpListener() override;

    const char* ModuleName() override { return "HttpListener"; }
    // Reads the port ("httpport", 3696), "nohttp" (receive-only mode also disables) and "exthttp"
    // (all interfaces) from the command line, else the profile.
    int ModuleCreate(CProfSect* section, CCmdLine* line) override;
    int ModuleStart() override;
    // Asks the stage to stop and shuts the listening socket, which wakes a waiting accept.
    void ModuleStopEvent() override;
    // Waits for the stage thread, at most a few seconds (its waits are all bounded).
    void ModuleStopWait() override;

    int TskPrev() override;
    int TskFoo() override;
    int TskPost(int result) override;

    int Port() const { return port_; }

private:
    // Reads one request (at most 4095 bytes, within the time-out); its length, 0 for none.
    int ReadRequest(int fd, char* buf, int size);
    void Serve(int fd, const char* request);

    CProfSect* section_ = nullptr;
    int port_ = 3696;
    bool enabled_ = true;
    bool external_ = false;
    std::atomic<int> listenFd_{-1};
};

extern CHttpListener HttpListener;
