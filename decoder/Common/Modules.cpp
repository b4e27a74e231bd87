#include "Common/Modules.h"

#include "Common/Log.h"

namespace Modules {
namespace {

// Ordered by key, highest first: the key is the negated order so that the walk runs ascending.
using List = CTailer<CModule::Link, int, false>;

// Built by the first construction of either kind and never destroyed, so that a global module
// destroyed late at process end still finds its list.
List*& ListOf(bool services)
{
    static List* pSrv = nullptr;
    static List* pMod = nullptr;
    List*& l = services ? pSrv : pMod;
    if (!pSrv) {
        pSrv = new List();
        pMod = new List();
    }
    return l;
}

template <class F>
void Walk(bool services, F f)
{
    List* l = ListOf(services);
    for (CModule::Link* k = l->ReadFirst(); k; k = l->ReadNext(k))
        f(k->module);
}

// One phase on every object of a list, one log line per call; returns how many calls gave 0.
template <class F>
int Phase(bool services, const char* call, F f)
{
    int ok = 0;
    Walk(services, [&](CModule* m) {
        LogPrint(3, LogTimer(), "MODL", "Exec %s for %s", call, m->ModuleName());
        ok += f(m) == 0;
    });
    return ok;
}

int CreateAll(bool services, CProfSect* section, CCmdLine* line)
{
    return Phase(services, "ModuleCreate(pSect, pLine)", [&](CModule* m) { return m->ModuleCreate(section, line); });
}
int InitAll(bool services) { return Phase(services, "ModuleInit()", [](CModule* m) { return m->ModuleInit(); }); }
int StartAll(bool services) { return Phase(services, "ModuleStart()", [](CModule* m) { return m->ModuleStart(); }); }

void Each(bool services, const char* call, void (CModule::*turn)())
{
    Phase(services, call, [&](CModule* m) {
        (m->*turn)();
        return 0;
    });
}
}  // namespace

CModule::CModule(bool isService, int order)
{
    link_.module = this;
    link_.key = -order;
    ListOf(isService)->PutBackIndex(&link_);
}

CModule::~CModule()
{
    ListOf(true)->TakeElement(&link_);
    ListOf(false)->TakeElement(&link_);
}

const char* CModule::ModuleName() { return "N/A"; }
int CModule::ModuleCreate(CProfSect*, CCmdLine*) { return 0; }
int CModule::ModuleInit() { return 0; }
int CModule::ModuleStart() { return 0; }
void CModule::ModuleBackground() {}
void CModule::ModuleRestart() {}
void CModule::ModuleStopEvent() {}
void CModule::ModuleStopWait() {}
void CModule::ModuleClose() {}
void CModule::ModuleDestroy() {}

int Init(CProfSect* section, CCmdLine* line)
{
    int ok = CreateAll(true, section, line);
    ok += InitAll(true);
    ok += StartAll(true);
    ok += CreateAll(false, section, line);
    ok += InitAll(false);
    return ok;
}

int Start() { return StartAll(false); }

void BackgroundProcess()
{
    Walk(true, [](CModule* m) { m->ModuleBackground(); });
    Walk(false, [](CModule* m) { m->ModuleBackground(); });
}

void Restart()
{
    Each(true, "ModuleRestart()", &CModule::ModuleRestart);
    Each(false, "ModuleRestart()", &CModule::ModuleRestart);
}

void Stop()
{
    Each(false, "ModuleStopEvent()", &CModule::ModuleStopEvent);
    Each(false, "ModuleStopWait()", &CModule::ModuleStopWait);
}

void Close()
{
    LogPrint(6, LogTimer(), "MODL", "Close Modules");
    Each(false, "ModuleClose()", &CModule::ModuleClose);
    Each(false, "ModuleDestroy()", &CModule::ModuleDestroy);
    Each(true, "ModuleStopEvent()", &CModule::ModuleStopEvent);
    Each(true, "ModuleStopWait()", &CModule::ModuleStopWait);
    Each(true, "ModuleClose()", &CModule::ModuleClose);
    Each(true, "ModuleDestroy()", &CModule::ModuleDestroy);
    LogPrint(6, LogTimer(), "MODL", "Modules Closed");
}

}  // namespace Modules
