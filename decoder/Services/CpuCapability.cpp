#include "Services/CpuCapability.h"

#include <cpuid.h>

#include <cstring>

#include "Common/Log.h"

CpuIdWords CpuIdRead()
{
    CpuIdWords w;
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(0, &a, &b, &c, &d))
        return w;
    w.maxLeaf = a;
    memcpy(w.vendor, &b, 4);
    memcpy(w.vendor + 4, &d, 4);
    memcpy(w.vendor + 8, &c, 4);
    if (w.maxLeaf >= 1 && __get_cpuid(1, &a, &b, &c, &d)) {
        w.leaf1Ecx = c;
        w.leaf1Edx = d;
    }
    if (w.maxLeaf >= 7) {
        __cpuid_count(7, 0, a, b, c, d);
        w.leaf7Ebx = b;
    }
    return w;
}

CpuCapability CpuCapabilityDecode(const CpuIdWords& w, bool disableAvx2)
{
    auto bit = [](uint32_t reg, int n) { return uint8_t((reg >> n) & 1); };
    CpuCapability cap{};
    if (w.maxLeaf >= 1) {
        cap.sse = bit(w.leaf1Edx, 25);
        cap.sse2 = bit(w.leaf1Edx, 26);
        cap.ht = bit(w.leaf1Edx, 28);
        cap.sse3 = bit(w.leaf1Ecx, 0);
        cap.ssse3 = bit(w.leaf1Ecx, 9);
        cap.sse41 = bit(w.leaf1Ecx, 19);
        cap.sse42 = bit(w.leaf1Ecx, 20);
        cap.aes = bit(w.leaf1Ecx, 25);
        cap.avx = bit(w.leaf1Ecx, 28);
    }
    if (w.maxLeaf >= 7 && !disableAvx2)
        cap.avx2 = bit(w.leaf7Ebx, 5);
    cap.always = 1;
    cap.amd = strncmp(w.vendor, "AuthenticAMD", 12) == 0;
    return cap;
}

void CpuCapabilityLog(const CpuCapability& cap, const char* vendor)
{
    auto x = [](uint8_t f) { return f ? 'X' : ' '; };
    LogPrint(3, LogTimer(), "CPUC", "%s %s HT[%c] SSE[%c] SSE2[%c] SSE3[%c] SSSE3[%c] SSE4.1[%c] SSE4.2[%c] AVX[%c] AVX2[%c] AES[%c]",
             cap.amd ? "AMD64" : "EM64T", vendor, x(cap.ht), x(cap.sse), x(cap.sse2), x(cap.sse3), x(cap.ssse3),
             x(cap.sse41), x(cap.sse42), x(cap.avx), x(cap.avx2), x(cap.aes));
}
