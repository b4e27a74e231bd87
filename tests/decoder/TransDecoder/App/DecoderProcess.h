// Runs the real orvel-decoder as a child process with a temporary HOME and working folder,
// its standard output and error in files that the test reads while it runs.
#pragma once
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace testutil {

class DecoderProcess : public ChildProcess {
public:
    // files: name and content, put into the working folder first.
    // terminal: standard input is a terminal (Type) instead of the test's own.
    DecoderProcess(const std::vector<std::string>& args, const Env& env = {}, const Env& files = {},
                   bool terminal = false)
        : ChildProcess(Spec(args, env, files, terminal))
    {
    }

private:
    static ChildSpec Spec(const std::vector<std::string>& args, const Env& env, const Env& files, bool terminal)
    {
        ChildSpec spec;
        spec.terminal = terminal;
        spec.files = files;
        spec.program = ORVEL_DECODER_PATH;
        spec.args = args;
        spec.unset = {"ORVEL_TEST_PROBE", "ORVEL_TEST_TRANSPORT_FAIL", "ORVEL_TEST_KEEP_DIR"};
        spec.env = {{"ORVEL_NO_RT", "1"}};
        spec.env.insert(spec.env.end(), env.begin(), env.end());
        return spec;
    }
};

}  // namespace testutil
