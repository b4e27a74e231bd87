#include "Convert/ConvertPointers.h"

#include "Convert/AlphaBlend.h"
#include "Convert/Arch/X86/ConvertVector.h"
#include "Convert/ColorConvert.h"
#include "Convert/DolbyTunnel.h"
#include "Services/CpuControl.h"
#include "Convert/LineConvert.h"
#include "Convert/Packers.h"
#include "Convert/ScaledUyvy.h"
#include "Convert/ScaleKernels.h"
#include "Convert/TableConvert.h"

namespace {

constexpr ConvertPointers MakePortable()
{
    ConvertPointers t{};
#define ORVEL_CONVERT_PORTABLE(member, name, portable) t.member = portable;
    ORVEL_CONVERT_TABLE(ORVEL_CONVERT_PORTABLE)
#undef ORVEL_CONVERT_PORTABLE
    return t;
}

constexpr ConvertPointers kPortable = MakePortable();

// Every entry of the record is named in the list (and so has a portable form).
#define ORVEL_CONVERT_COUNT(member, name, portable) +1
static_assert(sizeof(ConvertPointers) == (0 ORVEL_CONVERT_TABLE(ORVEL_CONVERT_COUNT)) * sizeof(void (*)()),
              "an entry of the table is missing from ORVEL_CONVERT_TABLE");
#undef ORVEL_CONVERT_COUNT

}  // namespace

// Constant-initialised: portable from program load, before any start-up code runs.
constinit ConvertPointers gConvert = kPortable;

const ConvertPointers& ConvertPortablePointers() { return kPortable; }

void ConvertInstallPointers(const CpuCapability& capability)
{
    gConvert = kPortable;
    ConvertInstallVector(gConvert, capability);
}

int ConvertOptimizedPointers()
{
    ConvertInstallPointers(CPU_GetCapability());
    return 0;
}
