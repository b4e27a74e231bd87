// STAND-IN until the codec host's registry of generations is built: only the ZOLT3 library serves
// streams, and only versions its own version covers.
#include "Video/CodecLibs.h"
#include "Video/Zolt32/ZoltLib3.h"

const ZoltLib* ZoltGetLib(unsigned version)
{
    if (version / 1000 != 3)
        return nullptr;
    const ZoltLib* lib = &zolt3::extCall;
    return lib->version / 100 >= version / 100 ? lib : nullptr;
}
