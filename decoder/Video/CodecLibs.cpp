#include "Video/CodecLibs.h"

#include "Video/Zolt32/ZoltLib3.h"
#include "Video/Zolt51/ZoltLib5.h"

std::atomic<int> RequiredVer{3};
std::atomic<const ZoltLib*> libCall{&zolt3::extCall};

namespace {
const ZoltLib* LibOfGeneration(unsigned generation)
{
    return generation == 3 ? &zolt3::extCall : generation == 5 ? &zolt5::extCall : nullptr;
}
}  // namespace

void ZoltCodecInit(int mode)
{
    if (RequiredVer == 3)
        libCall = &zolt3::extCall;
    zolt3::extCall.CodecLibInit(mode);
    if (RequiredVer == 5)
        libCall = &zolt5::extCall;
    zolt5::extCall.CodecLibInit(mode);
}

bool ZoltCodecSwitch(unsigned short generation, bool reinit, int mode)
{
    if (!LibOfGeneration(generation) || generation == libCall.load()->generation)
        return false;
    RequiredVer = generation;
    if (reinit)
        ZoltCodecInit(mode);
    return true;
}

const ZoltLib* ZoltGetLib(unsigned short version)
{
    const ZoltLib* lib = version < 1000 ? nullptr : LibOfGeneration(version / 1000u);
    return lib && lib->version / 100 >= version / 100u ? lib : nullptr;
}

bool ZoltCodecSupported(unsigned short version) { return ZoltGetLib(version) != nullptr; }

unsigned ZoltLibVerFull(unsigned generation)
{
    const ZoltLib* lib = LibOfGeneration(generation);
    return (lib ? lib : libCall.load())->version;
}

unsigned ZoltLibVerGen() { return libCall.load()->generation; }

unsigned ZoltMaxBitwide() { return libCall.load()->maxBits; }
