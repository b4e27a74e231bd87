#include "Common/Version.h"

#include "Common/StrUtils.h"

namespace {
constexpr unsigned kMinor = 52;
constexpr const char* kBuildIdx = "C09G4";
char fullText[128];
char shortText[128];

void Build()
{
    slprintf(fullText, "X.%02u.%s", kMinor, kBuildIdx);
    slprintf(shortText, "X.%02u.%s", kMinor, kBuildIdx);
}
const bool built = (Build(), true);
}  // namespace

void SetSoftwareVersion(int) { Build(); }
const char* GetVersionText() { return fullText; }
const char* GetVersionShort() { return shortText; }
const char* GetVersionIdx() { return kBuildIdx; }
unsigned GetVersionMinor() { return kMinor; }
