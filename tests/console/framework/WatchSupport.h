// What the watch tests share: a receiver that collects a watch's page events, and the test
// service as the console's service (ENC_HOST and ENC_PORT point at it while the object lives).
#pragma once
#include <wx/app.h>
#include <wx/event.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/EncCmd.h"
#include "framework/EncCmdList.h"
#include "framework/PageEvents.h"
#include "support/TestUtil.h"
#include "tools/testservice/TestService.h"

namespace testutil {

class EventSink : public wxEvtHandler {
public:
    explicit EventSink(wxEventType type = wxEVT_GETPAGEDATA, int id = 7) : id_(id), type_(type)
    {
        Bind(wxEventTypeTag<PageDataEvent>(type), [this](PageDataEvent& e) { got.emplace_back(e.Clone()); }, id);
    }
    // Handles what was posted until n events came (false after ms without them).
    bool WaitFor(size_t n, uint32_t ms = 10000)
    {
        return Eventually([&] {
            Handle();
            return got.size() >= n;
        }, ms);
    }
    // Handles what comes within ms.
    void Drain(uint32_t ms)
    {
        Eventually([&] {
            Handle();
            return false;
        }, ms);
    }
    // Every handler's queued events, this one's among them.
    static void Handle() { wxAppConsole::GetInstance()->ProcessPendingEvents(); }
    PageDataEvent& at(size_t i) { return *static_cast<PageDataEvent*>(got.at(i).get()); }
    EncResultList* answers(size_t i) { return dynamic_cast<EncResultList*>(at(i).getWXO()); }
    int id() const { return id_; }
    wxEventType type() const { return type_; }

    std::vector<std::unique_ptr<wxEvent>> got;

private:
    int id_;
    wxEventType type_;
};

class ServiceAsConsole {
public:
    explicit ServiceAsConsole(testsvc::Options options = {}) : svc(std::move(options))
    {
        ok = svc.Start();
        oldPort_ = ENC_PORT;
        ENC_PORT = svc.Port();
    }
    ~ServiceAsConsole() { ENC_PORT = oldPort_; }
    // A fault of the test service (kind[:value[:count[:match]]]); false for a bad spec.
    bool Fault(const std::string& spec)
    {
        testsvc::Fault fault;
        if (!testsvc::ParseFault(spec, fault))
            return false;
        svc.AddFault(fault);
        return true;
    }
    // The commands the service got, in order.
    std::vector<std::string> Commands() const
    {
        std::vector<std::string> out;
        for (const testsvc::LogEntry& e : svc.Log())
            out.push_back(e.command);
        return out;
    }

    testsvc::TestService svc;
    bool ok = false;

private:
    int oldPort_;
};

}  // namespace testutil
