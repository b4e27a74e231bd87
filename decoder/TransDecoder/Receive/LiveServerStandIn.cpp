// STAND-IN until the live-server module exists: what the network input calls of it. Records
// compare field by field, dotted addresses resolve, session codes never resolve, and the START and
// STOP requests are plain marker texts without the encrypted body.
#include <arpa/inet.h>

#include <cstring>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "TransDecoder/Base/LiveServer.h"
#include "TransDecoder/Receive/NetInputState.h"

// Compares the configured fields only: resolved and resolveResult are left out, so a finished
// lookup does not make settings look changed. Numbers kept as text compare as text, so a cwnd of
// "8" differs from "08".
bool operator!=(const IpLiveSrv& a, const IpLiveSrv& b)
{
    const char* const fa[] = {a.server, a.login,  a.password, a.rep,      a.net1,     a.net2,  a.net3,
                              a.file,   a.proto,  a.ack_to,   a.snd_to,   a.cwnd,     a.cwnd_min, a.cwnd_max,
                              a.psize};
    const char* const fb[] = {b.server, b.login,  b.password, b.rep,      b.net1,     b.net2,  b.net3,
                              b.file,   b.proto,  b.ack_to,   b.snd_to,   b.cwnd,     b.cwnd_min, b.cwnd_max,
                              b.psize};
    if (a.port != b.port)
        return true;
    // Both tables must list the same fields in the same order, since they are paired by index.
    for (size_t i = 0; i < sizeof fa / sizeof fa[0]; i++)
        if (strcmp(fa[i], fb[i]) != 0)
            return true;
    return false;
}

// Clears any earlier address, so IP_Start ends in error state 1 and ResolveRound tries again in
// its next round.
bool IpSession::ResolveServer()
{
    address[0] = 0;
    result = -1;
    return false;
}

// Writes address only for a dotted IPv4 text or one of the three local names; any other name
// leaves it as it was.
int ResolveLiveSrv(const char* server, char* address, size_t size)
{
    if (!server || !address)
        return -1;
    in_addr a;
    if (inet_pton(AF_INET, server, &a) == 1)
        inet_ntop(AF_INET, &a, address, socklen_t(size));
    else if (!strcmp(server, "loop") || !strcmp(server, "self") || !strcmp(server, "this"))
        sstrcpy(address, "127.0.0.1", size);
    return -1;
}

// The length excludes the terminating zero. A text that does not fit gives 0, which IP_Start
// treats as an unusable server.
size_t BuildServerStart(int, const IpLiveSrv&, const IpSession&, char* out, size_t size)
{
    int n = slprintf(out, size, "QUILLMARK_TRANSPORT_CLIENT_REQUEST" "START");
    return n > 0 && size_t(n) < size ? size_t(n) : 0;
}

size_t BuildServerStop(int, const IpLiveSrv&, char* out, size_t size)
{
    int n = slprintf(out, size, "QUILLMARK_TRANSPORT_CLIENT_REQUEST" "STOP");
    return n > 0 && size_t(n) < size ? size_t(n) : 0;
}

// Gives text in session mode only; live-server mode yields an empty string too.
void IP_PrintSessionID(char* out, size_t size)
{
    PosixLock lock(IpMutex);
    sstrcpy(out, ModParams.mode == IpModeSession ? ModParams.session.code : "", size);
}

void IP_UpdateConnectionState() {}
