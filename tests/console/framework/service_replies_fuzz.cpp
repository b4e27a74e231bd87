// Answers of the service are outside input: any command line and answer go through the masking
// and unescaping that the console applies before it prints or stores them, every field's reading
// of an answer, and the statistics reading.
#include <cstdint>
#include <string>

#include "framework/Categories.h"
#include "framework/EncCmdMask.h"
#include "framework/EncOptEscape.h"
#include "framework/PFMan.h"
#include "framework/PresetField.h"
#include "framework/RlmxWatch.h"

namespace {

// A field's control value is always one it accepts, or its fallback.
void ReadByEveryField(const std::string& reply)
{
    static PFMan registry;
    for (PresetField* f : pf_base_set) {
        f->parseGet(reply, 0);
        const int v = f->parseGetInt(reply, 0);
        if (f->parse_int_hook == nullptr && !f->_is_in_range(v) && v != f->return_on_err_int(0))
            __builtin_trap();
        f->setCmds(reply);
    }
}

}  // namespace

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
    ReadByEveryField(reply);
    for (const RLMXStatItem& e : RLMXWatch::parseStat(reply).items)
        if (e.key.empty() || e.value.empty())
            __builtin_trap();
    return 0;
}
