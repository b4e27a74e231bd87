#include "TransDecoder/Base/AllowedIp.h"

#include <cstring>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Common/SysNet.h"

namespace {
constexpr const char* kSeparators = ":,;";

// Calls f on every non-empty token of list; stops and returns the token f accepts, else null.
template <class F>
const char* FindToken(char* list, F f)
{
    char* save = nullptr;
    for (char* t = strtok_r(list, kSeparators, &save); t; t = strtok_r(nullptr, kSeparators, &save))
        if (f(t))
            return t;
    return nullptr;
}

// One exclusion list: the key's tokens, then the five numbered keys, each matched against text.
template <class Match>
bool InLists(CProfSect* sect, const char* key, const char* def, const char* text, Match match)
{
    char v[256];
    sect->GetStr(key, v, def);
    if (const char* t = FindToken(v, [&](const char* tok) { return match(tok, text); })) {
        LogPrint(3, LogTimer(), "MAIN", "Found in %s list = '%s'", key, t);
        return true;
    }
    for (int i = 0; i < 5; ++i) {
        char numbered[16];
        slprintf(numbered, "%s%i", key, i);
        sect->GetStr(numbered, v, def);
        if (v[0] && match(v, text)) {  // an empty record would match everything
            LogPrint(3, LogTimer(), "MAIN", "Found in %s%i record = '%s'", key, i, v);
            return true;
        }
    }
    return false;
}

bool Excluded(const char* ip, const char* name, CProfSect* sect)
{
    auto isPrefix = [](const char* prefix, const char* text) { return strncmp(text, prefix, strlen(prefix)) == 0; };
    auto occurs = [](const char* part, const char* text) { return strstr(text, part) != nullptr; };
    return InLists(sect, "IpSkip", "", ip, isPrefix) || (name[0] && InLists(sect, "intskip", "none", name, occurs));
}
}  // namespace

bool GetAllowedIntIP(int n, char* out, CProfSect* sect)
{
    if (!sect)
        sect = DefSection;
    char ip[16], name[16];
    for (int i = 0; GetStdIntIPbyNo(i, ip, name); ++i) {
        if (Excluded(ip, name, sect) || n-- > 0)
            continue;
        sstrcpy(out, ip, 16);
        return true;
    }
    sstrcpy(out, "N/A", 16);
    return false;
}
