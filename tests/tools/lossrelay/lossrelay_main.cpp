// orvel-lossrelay: the loss relay of the tests as a program, for benchmarks run by hand.
//   orvel-lossrelay --listen PORT --to PORT [--loss P] [--seed N] [--return] [--seconds S]
// Loopback only; it ends after --seconds (default 60) or on SIGTERM and prints what it forwarded
// and lost.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "LossRelay.h"

namespace {
volatile std::sig_atomic_t Ended = 0;
void End(int) { Ended = 1; }
}  // namespace

int main(int argc, char** argv)
{
    lossrelay::RelayOptions o;
    double seconds = 60;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!strcmp(a, "--return")) {
            o.returnPath = true;
            continue;
        }
        if (!v) {
            fprintf(stderr, "%s needs a value\n", a);
            return 2;
        }
        i++;
        if (!strcmp(a, "--listen"))
            o.listenPort = uint16_t(atoi(v));
        else if (!strcmp(a, "--to"))
            o.targetPort = uint16_t(atoi(v));
        else if (!strcmp(a, "--loss"))
            o.lossRate = atof(v);
        else if (!strcmp(a, "--seed"))
            o.seed = strtoull(v, nullptr, 0);
        else if (!strcmp(a, "--seconds"))
            seconds = atof(v);
        else {
            fprintf(stderr, "unknown option %s\n", a);
            return 2;
        }
    }
    if (!o.listenPort || !o.targetPort || seconds <= 0 || seconds > 3600) {
        fprintf(stderr, "usage: orvel-lossrelay --listen PORT --to PORT [--loss P] [--seed N] [--return] [--seconds S]\n");
        return 2;
    }
    lossrelay::CLossRelay relay(o);
    std::string error;
    if (!relay.Start(&error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::signal(SIGINT, End);
    std::signal(SIGTERM, End);  // ends early, still with the figures
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
         !Ended && std::chrono::steady_clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    relay.Stop();
    lossrelay::RelayStats s = relay.Stats();
    printf("relay received %llu forwarded %llu lost %llu\n", (unsigned long long)s.received,
           (unsigned long long)s.forwarded, (unsigned long long)s.lost);
    return 0;
}
