// STAND-IN until the live-server module exists: only what the parameters call.
// The live-server record is not loaded from the profile here, passwords are kept as given, and no
// session code is resolved (every valid code stays "not resolved yet").
#include <cctype>
#include <cstring>
#include <string>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "TransDecoder/Base/LiveServer.h"

const LiveSrvEntry LiveSrvList[] = {
    {'L', "localhost", "127.0.0.1", "This computer"},
};
const int LiveSrvCount = int(sizeof LiveSrvList / sizeof LiveSrvList[0]);

bool NormalizeSessionID(const char* text, char* out, size_t size)
{
    if (!text || !out || size <= 6 || strlen(text) < 5)
        return false;
    const char* dollar = strchr(text, '$');
    const char* start = dollar ? dollar + 1 : text;
    size_t len = strcspn(start, "/");
    if (len < 5)
        return false;
    std::string code;
    for (size_t i = 0; i < len; ++i)
        if (isalnum((unsigned char)start[i]))
            code += char(toupper((unsigned char)start[i]));
    if (code.size() < 5 || code.size() + 2 > size)
        return false;
    out[0] = '$';
    memcpy(out + 1, code.c_str(), code.size() + 1);
    return true;
}

void IpLiveSrv::CleanUp()
{
    memset(this, 0, sizeof *this);
    port = 1770;
    resolveResult = -1;
}

void IpLiveSrv::LoadSettings(CProfSect*) { CleanUp(); }

void IpLiveSrv::SetPass(const char* text) { sstrcpy(password, text ? text : ""); }

bool IpLiveSrv::SetSession(const char* code)
{
    char normal[sizeof net1];
    if (!NormalizeSessionID(code, normal, sizeof normal))
        return false;
    sstrcpy(net1, normal);
    sstrcpy(proto, "0");
    return true;
}

void IpSession::CleanUp()
{
    memset(this, 0, sizeof *this);
    port = 1770;
    result = -1;
}

void IpSession::LoadSettings(CProfSect*) { CleanUp(); }

int IpSession::SetSession(const char* text)
{
    CleanUp();
    if (!NormalizeSessionID(text, code, sizeof code)) {
        sstrcpy(code, text ? text : "");
        result = -2;
        return result;
    }
    return result;  // not resolved yet
}
