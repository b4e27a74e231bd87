// An X display of a test's own (Xvfb) for tests that drive a program with synthetic keys and
// clicks: on the display that ./test.sh shares between test programs, a click can land in another
// program's window (opening its dialogs) and theirs can cover the program's. DISPLAY names it for
// child processes and tools while it lives; windows this process has open stay where they are.
#pragma once
#include <signal.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "support/ChildProcess.h"
#include "support/TestUtil.h"

namespace testutil {

class PrivateDisplay {
public:
    PrivateDisplay()
    {
        std::string xvfb = RunTool("command -v Xvfb");
        while (!xvfb.empty() && (xvfb.back() == '\n' || xvfb.back() == ' '))
            xvfb.pop_back();
        // A server that does not answer a client at once is replaced (a few tries).
        for (int attempt = 0; attempt < 3 && !xvfb.empty() && name_.empty(); ++attempt)
            Start(xvfb);
        if (name_.empty())
            return;
        const char* old = getenv("DISPLAY");
        hadOld_ = old != nullptr;
        old_ = old ? old : "";
        setenv("DISPLAY", name_.c_str(), 1);
    }
    ~PrivateDisplay()
    {
        if (hadOld_)
            setenv("DISPLAY", old_.c_str(), 1);
        else if (!name_.empty())
            unsetenv("DISPLAY");
        Stop();
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    // For a failing test's message: whether the server still runs, and what it wrote.
    std::string Report()
    {
        if (!server_)
            return "no private display";
        return "display " + name_ + (server_->Exited() ? " (server ended)" : " (server runs)") + ", its errors:\n" +
               server_->Err();
    }
    const std::string& name() const { return name_; }

private:
    void Start(const std::string& xvfb)
    {
        // -displayfd 1: the server writes its display number to standard output when it is ready.
        // -noreset: the server would otherwise reset whenever its last client leaves, and a
        // program starting during that reset cannot connect.
        ChildSpec spec;
        spec.program = xvfb;
        spec.args = {"-displayfd", "1", "-noreset", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        server_ = std::make_unique<ChildProcess>(spec);
        std::string number;
        const bool told = Eventually([&] {
            number = server_->Out();
            return number.find('\n') != std::string::npos || server_->Exited();
        });
        if (told && !server_->Exited()) {
            const std::string name = ":" + number.substr(0, number.find('\n'));
            int status = -1;
            RunTool("DISPLAY='" + name + "' xdotool getdisplaygeometry 2>&1", &status);
            if (status == 0) {
                name_ = name;
                return;
            }
        }
        Stop();
    }
    void Stop()
    {
        if (!server_)
            return;
        // Terminated, the server removes its socket and lock file.
        server_->Signal(SIGTERM);
        server_->Wait(5000);
        server_.reset();
    }

    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace testutil
