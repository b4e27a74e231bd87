// Answers of the service are outside input: any command line and answer go through the masking
// and unescaping that the console applies before it prints or stores them.
#include <cstdint>
#include <string>

#include "framework/EncCmdMask.h"
#include "framework/EncOptEscape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t cut = input.find('\n');
    const std::string cmd = input.substr(0, cut);
    const std::string reply = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    const std::string masked = _maskEncReply(cmd, reply);
    // Masking only ever shortens a secret to "****": it never reaches past the reply's end.
    if (masked.size() > reply.size() + 4)
        __builtin_trap();
    _maskEncCmd(cmd);
    _unescapeEncOpt(reply);
    _escapeEncOpt(reply);
    return 0;
}
