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
        if (xvfb.empty())
            return;
        // -displayfd 1: the server writes its display number to standard output when it is ready.
        ChildSpec spec;
        spec.program = xvfb;
        spec.args = {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"};
        server_ = std::make_unique<ChildProcess>(spec);
        std::string number;
        if (!Eventually([&] {
                number = server_->Out();
                return number.find('\n') != std::string::npos || server_->Exited();
            }) ||
            server_->Exited()) {
            server_.reset();
            return;
        }
        name_ = ":" + number.substr(0, number.find('\n'));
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
        if (server_) {
            // Terminated, the server removes its socket and lock file.
            server_->Signal(SIGTERM);
            server_->Wait(5000);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ok() const { return !name_.empty(); }
    const std::string& name() const { return name_; }

private:
    std::unique_ptr<ChildProcess> server_;
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace testutil
