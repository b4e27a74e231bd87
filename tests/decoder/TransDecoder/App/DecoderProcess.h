// Runs the real orvel-decoder as a child process with a temporary HOME and working folder,
// its standard output and error in files that the test reads while it runs.
#pragma once
#include <cstdio>
#include <sstream>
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

// The counts of the last FRAMES status line of a decoder's output.
struct Counts {
    long received = 0, decoded = 0, shown = 0, dropped = 0, repeated = 0, refused = 0;
    bool found = false;
};
inline Counts LastCounts(const std::string& out)
{
    Counts c;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find("FRAMES: ");
        if (at != std::string::npos &&
            sscanf(line.c_str() + at, "FRAMES: received %ld decoded %ld shown %ld dropped %ld repeated %ld refused %ld",
                   &c.received, &c.decoded, &c.shown, &c.dropped, &c.repeated, &c.refused) == 6)
            c.found = true;
    }
    return c;
}

// A decoder profile that holds the stream's format as a first stream leaves it (8-bit Rec.709,
// narrow range, no stereo, the original size the same), so the output opens in it and the pipeline
// does not restart when the stream arrives; extra: further attributes of the section.
inline std::string StreamProfile(int width, int height, int rate, bool laced, const std::string& extra)
{
    char head[640];
    snprintf(head, sizeof head,
             "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\" ?>\n<root>\n <DA_4Z_OROZUZA ResW=\"%d\" "
             "ResH=\"%d\" StreamRate=\"%d\" StreamLaced=\"%d\" StreamStereo=\"0\" StreamBits=\"8\" ColorSpace=\"1\" "
             "StreamMode=\"0\" StreamSpace=\"1\" StreamRange=\"1\" StreamEotf=\"0\" OrgW=\"%d\" OrgH=\"%d\" "
             "OrgSpace=\"1\" OrgMode=\"0\" ",
             width, height, rate, laced ? 1 : 0, width, height);
    return head + extra + "/>\n</root>\n";
}

}  // namespace testutil
