// orvel-audio-host: our stand-in for the audio server, for tests and by hand. It loads a plug-in
// bundle, creates and initialises the plug-in as the server does and then:
//   props  dumps every object and property as JSON, after the --get and --set operations, with
//          the notifications the plug-in sent;
//   run    runs I/O cycles for --seconds, writing the input to --wav and a --tone to the output.
// The plug-in's storage is kept in --storage across loads.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AudioLinkPaths.h"
#include "IOCycles.h"
#include "MachTime.h"
#include "PropertyDump.h"

namespace {

int Usage()
{
    fprintf(stderr,
            "usage: orvel-audio-host props|run --bundle DIR [--storage FILE] [--link-dir DIR] [--timebase N/D]\n"
            "         [--get SPEC]... [--set SPEC=VALUE]... [--wait-ms MS]\n"
            "         [--seconds S] [--frames N] [--wav FILE] [--tone HZ[:CHANNEL[:LEVEL]]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string mode = argv[1];
    std::string bundle, storage = "orvel-audio-host.storage";
    std::vector<PropOp> ops;
    RunOptions run;
    long waitMs = 0;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!v)
            return Usage();
        ++i;
        if (a == "--bundle") {
            bundle = v;
        } else if (a == "--storage") {
            storage = v;
        } else if (a == "--link-dir") {
            setenv(kAudioLinkDirVariable, v, 1);
        } else if (a == "--timebase") {
            unsigned n = 0, dd = 0;
            if (sscanf(v, "%u/%u", &n, &dd) != 2 || !MachClockSetTimebase(n, dd))
                return Usage();
            setenv("ORVEL_MACH_TIMEBASE", v, 1);  // the plug-in's clock reads it when it loads
        } else if (a == "--get" || a == "--set") {
            ops.push_back(PropOp{a == "--set", v});
        } else if (a == "--wait-ms") {
            waitMs = strtol(v, nullptr, 10);
        } else if (a == "--seconds") {
            run.seconds = strtod(v, nullptr);
        } else if (a == "--frames") {
            run.frames = UInt32(strtoul(v, nullptr, 10));
        } else if (a == "--wav") {
            run.wav = v;
        } else if (a == "--tone") {
            unsigned channel = 1;
            double hz = 0, level = 0.5;
            sscanf(v, "%lf:%u:%lf", &hz, &channel, &level);
            run.toneHz = hz;
            run.toneChannel = channel;
            run.toneLevel = level;
        } else {
            return Usage();
        }
    }
    if (bundle.empty() || (mode != "props" && mode != "run"))
        return Usage();

    CHostInterface host(storage);
    std::string error;
    AudioServerPlugInDriverRef driver = LoadPlugIn(bundle, &error);
    if (!driver) {
        fprintf(stderr, "orvel-audio-host: %s\n", error.c_str());
        return 1;
    }
    OSStatus status = (*driver)->Initialize(driver, host.Ref());
    if (status != 0) {
        fprintf(stderr, "orvel-audio-host: Initialize answered %s\n", CodeText(UInt32(status)).c_str());
        return 1;
    }

    std::vector<std::string> results;
    for (const PropOp& op : ops)
        results.push_back(PerformPropOp(driver, op));

    printf("{\n\"ops\":[\n");
    for (size_t i = 0; i < results.size(); ++i)
        printf("%s%s\n", results[i].c_str(), i + 1 < results.size() ? "," : "");
    printf("],\n");
    if (mode == "run") {
        RunResult r = RunCycles(driver, run);
        printf("\"run\":{\"status\":%s,\"cycles\":%llu,\"first_sample\":%llu,\"first_ns\":%llu,"
               "\"late_us_mean\":%.1f,\"late_us_max\":%.1f,\"dropout_frames\":%llu},\n",
               CodeText(UInt32(r.status)).c_str(), (unsigned long long)r.cycles, (unsigned long long)r.firstSample,
               (unsigned long long)r.firstNs, r.meanLateUs, r.maxLateUs, (unsigned long long)r.dropoutFrames);
        if (r.status != 0)
            status = r.status;
    } else {
        std::vector<std::string> lines = DumpObjects(driver);
        printf("\"properties\":[\n");
        for (size_t i = 0; i < lines.size(); ++i)
            printf("%s%s\n", lines[i].c_str(), i + 1 < lines.size() ? "," : "");
        printf("],\n");
    }
    if (waitMs > 0)
        usleep(useconds_t(waitMs) * 1000);  // notifications the plug-in sends later (from its queue)
    std::vector<CHostInterface::Notice> notices = host.Notices();
    printf("\"notifications\":[\n");
    for (size_t i = 0; i < notices.size(); ++i)
        printf("{\"obj\":%u,\"sel\":%s}%s\n", notices[i].object, CodeText(notices[i].selector).c_str(),
               i + 1 < notices.size() ? "," : "");
    printf("]\n}\n");
    fflush(stdout);
    // The audio server never unloads a plug-in: the process ends with it loaded, its threads running.
    _exit(status == 0 ? 0 : 1);
}
