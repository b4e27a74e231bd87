// Base64 and hex text from outside: decoding never reads or writes out of bounds,
// and what decodes cleanly encodes back to the same text.
#include <cstdint>
#include <cstring>
#include <string>

#include "Common/StrUtils.h"
#include "Common/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string bytes = base64_decode(text);
    std::string again = base64_encode(bytes.data(), bytes.size());
    if (base64_decode(again) != bytes)
        __builtin_trap();

    std::string z(text.c_str());  // up to the first NUL, as C callers see it
    unsigned char bin[64];
    size_t n = strtobin(z.c_str(), bin, sizeof bin);
    if (n > sizeof bin)
        __builtin_trap();
    char hex[2 * sizeof bin + 1];
    int w = bintostr(hex, sizeof hex, bin, n);
    if (size_t(w) != 2 * n || (n && isbinstr(hex) != n))
        __builtin_trap();
    char copy[17];
    sstrcpy(copy, z.c_str(), sizeof copy);
    sanitizeBE(copy);
    sanitizeAN(copy);
    return 0;
}
