// Registry of the long-lived parts of the decoder. A global object derived from Modules::CModule
// registers itself when constructed; the main thread then drives every registered object through
// the seven registry calls. Services (infrastructure) start first and stop last.
#pragma once
#include "Common/Tailer.h"

class CProfSect;
class CCmdLine;

namespace Modules {

// Static constructors run in an unspecified order across files, so each object names its place:
// lists are kept by ascending order key, equal keys in construction order.
enum ModuleOrder : int {
    // services
    kOrderCpuControl = 100,
    kOrderSmpUtils = 200,
    kOrderSystemTimer = 300,
    // modules
    kOrderCalMAN = 100,
    kOrderPhpLcd = 200,
    kOrderPreview = 300,
    kOrderHttpListener = 400,
    // anything else comes after the named ones
    kOrderLast = 10000,
};

class CModule {
public:
    explicit CModule(bool isService, int order = kOrderLast);
    virtual ~CModule();
    CModule(const CModule&) = delete;
    CModule& operator=(const CModule&) = delete;

    virtual const char* ModuleName();
    virtual int ModuleCreate(CProfSect* section, CCmdLine* line);
    virtual int ModuleInit();
    virtual int ModuleStart();
    virtual void ModuleBackground();
    virtual void ModuleRestart();
    virtual void ModuleStopEvent();  // ask the module's threads to stop
    virtual void ModuleStopWait();   // wait until they have stopped
    virtual void ModuleClose();
    virtual void ModuleDestroy();

    struct Link : CTailerElement<int> {
        CModule* module = nullptr;
    };

private:
    Link link_;
};

// Services: create, init and start all; then modules: create and init all.
// Returns how many of those calls returned 0; a failure does not stop the sequence.
int Init(CProfSect* section, CCmdLine* line);
// ModuleStart on every module; returns how many returned 0.
int Start();
// One background turn for every service, then every module (no log).
void BackgroundProcess();
// The restart turn for every service, then every module.
void Restart();
// Stops the modules (stop event on all, then stop wait on all); services keep running.
void Stop();
// Closes and destroys the modules, then stops, closes and destroys the services.
void Close();

}  // namespace Modules
