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
    DecoderProcess(const std::vector<std::string>& args, const Env& env = {}, const Env& files = {})
        : ChildProcess(Spec(args, env, files))
    {
    }

private:
    static ChildSpec Spec(const std::vector<std::string>& args, const Env& env, const Env& files)
    {
        ChildSpec spec;
        spec.files = files;
        spec.program = ORVEL_DECODER_PATH;
        spec.args = args;
        spec.unset = {"ORVEL_TEST_PROBE", "ORVEL_TEST_TRANSPORT_FAIL"};
        spec.env = {{"ORVEL_NO_RT", "1"}};
        spec.env.insert(spec.env.end(), env.begin(), env.end());
        return spec;
    }
};

}  // namespace testutil
