#include "Common/SysNet.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "Common/Log.h"
#include "Common/StrUtils.h"

bool GetStdIntIPbyNo(int n, char* ipOut, char* nameOut)
{
    if (ipOut)
        sstrcpy(ipOut, "N/A", 16);
    if (nameOut)
        nameOut[0] = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        LogPrint(5, LogTimer(), "FRWK", "getifaddrs: %s", strerror(errno));
        return false;
    }
    bool found = false;
    int index = 0;
    for (ifaddrs* ifa = list; ifa && !found; ifa = ifa->ifa_next) {
        if (!(ifa->ifa_flags & IFF_UP) || !ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET ||
            !ifa->ifa_netmask || !ifa->ifa_broadaddr)
            continue;
        in_addr a = reinterpret_cast<sockaddr_in*>(ifa->ifa_addr)->sin_addr;
        uint32_t host = ntohl(a.s_addr);
        if (host == 0 || host == 0xFFFFFFFFu || host == 0x7F000001u)
            continue;
        const char* nm = ifa->ifa_name ? ifa->ifa_name : "";
        if (!strncmp(nm, "vmne", 4) || !strncmp(nm, "vnic", 4) || !strncmp(nm, "virbr", 5))
            continue;
        if (index++ != n)
            continue;
        if (ipOut)
            inet_ntop(AF_INET, &a, ipOut, 16);
        if (nameOut)
            sstrcpy(nameOut, nm, 16);
        found = true;
    }
    freeifaddrs(list);
    return found;
}

bool GetHostIP4(const char* host, char* out, size_t size)
{
    if (!host || !out || size == 0)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(host, nullptr, &hints, &res);
    if (rc != 0) {
        LogPrint(5, LogTimer(), "FRWK", "AddrInfo err: %i - %s", rc, gai_strerror(rc));
        return false;
    }
    bool ok = false;
    if (res && res->ai_addr) {
        char text[INET_ADDRSTRLEN];
        ok = inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr, text, sizeof text);
        if (ok)
            sstrcpy(out, text, size);
    }
    freeaddrinfo(res);
    return ok;
}

int GetIntNameIP(char* out, size_t size)
{
    sstrcpy(out, "N/A", size);
    return 0;
}
