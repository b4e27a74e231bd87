// orvel-test-service: the console tests' service as a program. It prints its arguments and
// working folder, listens on 127.0.0.1 and ends on "quit" or the terminate signal.
//   --port=N (0: a free one)  --port-file=F (the port is written there once listening)
//   --profile=encoder|decoder  --seed=FILE  --log=FILE  --fault=SPEC (repeatable)
//   --restart-ms=N  --channels=N  --ignore-quit  --ignore-term
// Other words are taken as they come and ignored.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "TestService.h"

namespace {

volatile sig_atomic_t g_term = 0;

void OnTerm(int)
{
    g_term = 1;
}

bool Option(const char* arg, const char* name, std::string& value)
{
    const size_t n = strlen(name);
    if (strncmp(arg, name, n) != 0 || arg[n] != '=')
        return false;
    value = arg + n + 1;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    testsvc::Options options;
    std::string portFile, value;
    std::vector<testsvc::Fault> faults;
    bool ignoreTerm = false;
    char cwd[4096];
    printf("cwd: %s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    for (int i = 0; i < argc; ++i) {
        printf("arg %d: %s\n", i, argv[i]);
        const char* a = argv[i];
        testsvc::Fault fault;
        if (i == 0)
            continue;
        if (Option(a, "--port", value))
            options.port = atoi(value.c_str());
        else if (Option(a, "--port-file", value))
            portFile = value;
        else if (Option(a, "--profile", value))
            options.profile = value == "decoder" ? testsvc::Profile::Decoder : testsvc::Profile::Encoder;
        else if (Option(a, "--seed", value)) {
            std::ifstream in(value);
            std::stringstream text;
            text << in.rdbuf();
            options.seed = text.str();
        } else if (Option(a, "--log", value))
            options.logFile = value;
        else if (Option(a, "--restart-ms", value))
            options.restartMs = atoi(value.c_str());
        else if (Option(a, "--channels", value))
            options.channels = atoi(value.c_str());
        else if (Option(a, "--fault", value)) {
            if (!testsvc::ParseFault(value, fault)) {
                fprintf(stderr, "bad fault: %s\n", value.c_str());
                return 2;
            }
            faults.push_back(fault);
        } else if (strcmp(a, "--ignore-quit") == 0)
            options.ignoreQuit = true;
        else if (strcmp(a, "--ignore-term") == 0)
            ignoreTerm = true;
    }
    fflush(stdout);
    signal(SIGTERM, ignoreTerm ? SIG_IGN : OnTerm);
    signal(SIGINT, OnTerm);

    testsvc::TestService service(options);
    if (!service.Start())
        return 1;
    for (const testsvc::Fault& f : faults)
        service.AddFault(f);
    printf("listening on %d\n", service.Port());
    fflush(stdout);
    if (!portFile.empty()) {
        const std::string tmp = portFile + ".tmp";
        std::ofstream(tmp) << service.Port() << "\n";
        rename(tmp.c_str(), portFile.c_str());
    }
    while (!g_term && !service.WaitQuit(50)) {
    }
    service.Stop();
    printf("test service ends (%s)\n", g_term ? "signal" : "quit");
    return 0;
}
