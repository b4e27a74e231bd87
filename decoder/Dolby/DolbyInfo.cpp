/*
 * Keeps the metadata status in separate atomic values and updates it from two sources, a
 * content-mapping record or an HDMI-form block. A reset zeroes the numbers and caches the print
 * switch, so the updates need not read the profile. Each update sets the presence value before the
 * details.
 */
#include "Dolby/DolbyInfo.h"

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/Profile.h"
#include "Dolby/DolbyCmu.h"
#include "Dolby/DolbyHdmi.h"
#include "Dolby/DolbyNumbers.h"

std::atomic<int> DolbyInfo_Present{0};
std::atomic<int> DolbyInfo_size{0};
std::atomic<int> DolbyInfo_trims{0};
std::atomic<int> DolbyInfo_pq_min{0}, DolbyInfo_pq_max{0}, DolbyInfo_pq_avg{0};
const char DolbyInfo_SourceIP[] = "";
const char DolbyInfo_SourcePort[] = "";

namespace {

std::atomic<bool> DolbyPrintData{false};

}  // namespace

void DolbyDecoderReset()
{
    DolbyInfo_Present = 0;
    DolbyInfo_size = 0;
    DolbyInfo_trims = 0;
    DolbyInfo_pq_min = 0;
    DolbyInfo_pq_max = 0;
    DolbyInfo_pq_avg = 0;
    DolbyPrintData = DefSection->GetInt("DolbyPrint", 0) != 0;
    if (DolbyPrintData)
        LogPrint(3, LogTimer(), "DLBY", "DolbyInfoReset");
}

bool DolbyPrintEnabled() { return DolbyPrintData.load(std::memory_order_relaxed); }

int DolbyInfoUpdateCMU(const uint8_t* record, size_t size)
{
    if (!record)
        return 1;
    if (size < kCmuMinBytes) {
        LOG_LIMITED(4, "DLBY", "Content-mapping record of %zu bytes ignored (at least %zu)", size, kCmuMinBytes);
        return 1;
    }
    CCmuRecord cmu(record, size);
    // A version of 0 still clears the presence value and returns 0; the size and trims of earlier
    // metadata stay as they were.
    DolbyInfo_Present = cmu.Version();
    if (cmu.Version() == 0)
        return 0;
    DolbyInfo_size = dolby::SizeInt(size);
    DolbyInfo_trims = Dolby_GetNumTrims(record, size);
    if (DolbyPrintEnabled())
        Dolby_PrintInfoCMU(record, size);
    return 0;
}

void DolbyInfoUpdateHdmi(const uint8_t* block, size_t size)
{
    // Set before parsing, so a block cut short still counts as present.
    DolbyInfo_Present = 1;
    Dolby_ExtractInfoHDMI(block, size, DolbyPrintEnabled());
}
