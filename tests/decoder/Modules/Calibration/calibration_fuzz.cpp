// The calibration port's framing and commands on any bytes, fed in the chunks the first bytes
// choose: every command is answered with one or a few bytes, nothing is read past the buffer.
// Picture pushes are left out (they name files).
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Modules/Calibration/CalCommands.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CalPatternState state;
    state.Reset();
    CCalFramer framer;
    size_t at = 0;
    while (at < size) {
        const size_t chunk = 1 + data[at] % 64;
        ++at;
        const size_t n = std::min({chunk, size - at, framer.Room()});
        memcpy(framer.Space(), data + at, n);
        framer.Added(n);
        at += n;
        char* command = nullptr;
        const CCalFramer::Result r = framer.Take(command);
        if (r == CCalFramer::kBroken)
            return 0;
        if (r == CCalFramer::kCommand) {
            if (strncmp(command, "PNG_PUSH", 8) != 0 && strncmp(command, "HDR_ENABLE", 10) != 0) {
                uint8_t answer[64];
                bool end = false;
                const size_t length = CalExecute(state, command, answer, end);
                if (length < 1 || length > sizeof answer)
                    __builtin_trap();
                if (end)
                    return 0;
            }
            framer.Clear();
        }
    }
    return 0;
}
