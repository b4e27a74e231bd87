/*
 * Opens the network input's sockets, keeps their entries in the poll table and manages multicast
 * memberships. openSocket returns a ready descriptor but does not poll it; addTransportSocket is
 * the step that puts a descriptor into the shared TransportSocket array. Joins and leaves go
 * through MulticastMembership, which records the interface of each successful join in a small
 * table under JoinedMutex, so that a later leave on the same descriptor and group can find it.
 */
#include "TransDecoder/Receive/NetSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/SysNet.h"
#include "TransDecoder/Base/IpModuleParams.h"
#include "TransDecoder/Receive/NetInputState.h"

#define IPLOG(level, ...) LogPrint(level, LogTimer(), "IPIN", __VA_ARGS__)

namespace {

constexpr int kRecvBufferSize = 1024000;
constexpr int kListenBacklog = 24;

// Interface addresses that joins used, by group text, so that the leave names the same one.
struct JoinedGroup {
    in_addr group;
    in_addr iface;
    // Holds the descriptor plus one, so that a zeroed entry reads as free: descriptor 0 is stored
    // as 1.
    int fd;
};
JoinedGroup Joined[2 * kIpMaxSockets];
MutexObj JoinedMutex;

// A join takes the first free entry, a leave empties the first one matching descriptor and group.
// With the table full nothing is recorded, and the leave then falls back on the interface its
// caller names.
void RememberJoin(int fd, in_addr group, in_addr iface, bool join)
{
    PosixLock lock(JoinedMutex);
    for (JoinedGroup& j : Joined) {
        if (join ? j.fd == 0 : (j.fd == fd + 1 && j.group.s_addr == group.s_addr)) {
            j = join ? JoinedGroup{group, iface, fd + 1} : JoinedGroup{};
            return;
        }
    }
}

in_addr JoinedIface(int fd, in_addr group, in_addr fallback)
{
    PosixLock lock(JoinedMutex);
    for (const JoinedGroup& j : Joined)
        if (j.fd == fd + 1 && j.group.s_addr == group.s_addr)
            return j.iface;
    return fallback;
}

// Failures here are only logged: the socket goes on with the buffer size it has. On Linux, a limit
// of 212992 reads back as 425984; half of that is below 1024000, so the forced request is tried.
void SetReceiveBuffer(int fd)
{
    int size = kRecvBufferSize;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
        IPLOG(4, "Cant setup socket buffer size to %iB", kRecvBufferSize);
    int got = 0;
    socklen_t len = sizeof got;
#ifdef __linux__
    // Linux caps the request at rmem_max; a privileged process may go beyond it. The value read
    // back is twice the usable size (the kernel's bookkeeping share).
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len) == 0 && got / 2 < kRecvBufferSize)
        (void)setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size);
    // getsockopt overwrites the length, so it is set again before the second read.
    len = sizeof got;
#endif
    if (getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &got, &len) != 0) {
        IPLOG(4, "Cant read size of socket buffer");
        return;
    }
#ifdef __linux__
    got /= 2;
#endif
    IPLOG(3, "Socket buffer size=%d", got);
}

}  // namespace

bool setSocketBlocking(int fd, bool blocking)
{
    // The current flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    int flags = fcntl(fd, F_GETFL, 0);
    if (flags < 0)
        return false;
    flags = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return fcntl(fd, F_SETFL, flags) == 0;
}

// The table grows only when no closed entry (fd -1) is left, and open entries never move, so a
// slot index stays valid for the per-slot arrays such as ClientBuf.
int addTransportSocket(int fd)
{
    int slot = -1;
    for (int i = 0; i < TransportSockNum && slot < 0; i++)
        if (TransportSocket[i].fd == -1)
            slot = i;
    if (slot < 0) {
        if (TransportSockNum >= kIpMaxSockets)
            return -1;
        slot = TransportSockNum++;
    }
    TransportSocket[slot].fd = fd;
    TransportSocket[slot].events = POLLIN;
    // Events reported for the slot's previous socket must not be taken for this one.
    TransportSocket[slot].revents = 0;
    return slot;
}

bool MulticastMembership(int fd, const char* group, const char* interface, bool join, int* error)
{
    ip_mreq m{};
    if (error)
        *error = 0;
    if (!group || inet_pton(AF_INET, group, &m.imr_multiaddr) != 1 || !IN_MULTICAST(ntohl(m.imr_multiaddr.s_addr))) {
        if (error)
            *error = EINVAL;
        return false;
    }
    if (!interface || inet_pton(AF_INET, interface, &m.imr_interface) != 1)
        m.imr_interface.s_addr = htonl(INADDR_ANY);
    if (!join) {
        // The recorded interface replaces the caller's, because a join may have ended up on
        // another one than was asked for.
        m.imr_interface = JoinedIface(fd, m.imr_multiaddr, m.imr_interface);
        bool ok = setsockopt(fd, IPPROTO_IP, IP_DROP_MEMBERSHIP, &m, sizeof m) == 0;
        if (!ok && error)
            *error = errno;
        // The entry is released even when the drop failed. errno is saved before this call, which
        // could change it.
        RememberJoin(fd, m.imr_multiaddr, m.imr_interface, false);
        return ok;
    }
    bool ok = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    // Only a join that left the interface open is retried; a named interface that fails is
    // reported as it is.
    if (!ok && errno == ENODEV && m.imr_interface.s_addr == htonl(INADDR_ANY)) {
        // no route for the group: take the first usable interface
        char ip[16], name[16];
        if (GetStdIntIPbyNo(0, ip, name) && inet_pton(AF_INET, ip, &m.imr_interface) == 1)
            ok = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) == 0;
    }
    if (!ok && error)
        *error = errno;
    if (ok)
        RememberJoin(fd, m.imr_multiaddr, m.imr_interface, true);
    return ok;
}

int openSocket(int mode, const char* interface, const char* group, int port, bool tcp)
{
    const char* proto = tcp ? "TCP" : "UDP";
    IPLOG(3, "Opening socket for interface %s:%d, %s Group %s %s", interface, port, ModeLogName(mode),
          group ? group : "", proto);
    int fd = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, tcp ? IPPROTO_TCP : IPPROTO_UDP);
    if (fd < 0) {
        IPLOG(5, "Cannot create %s socket for %s:%d", proto, interface, port);
        return -1;
    }
    int one = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
        IPLOG(5, "Cannot re-use address");
        close(fd);
        return -1;
    }
#ifdef __linux__
    // Linux spreads unicast datagrams over every socket that shares a port this way, which would
    // cut one stream between two decoders: only multicast receivers share the port.
    bool reusePort = mode == IpModeMulticast;
#else
    bool reusePort = true;
#endif
    if (reusePort && setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one) != 0) {
        IPLOG(5, "Cannot re-use port");
        close(fd);
        return -1;
    }

    sockaddr_in a{};
    a.sin_family = AF_INET;
    // An interface address is bound only for UDP outside multicast mode; multicast uses it for the
    // join instead.
    if (tcp || mode == IpModeMulticast || !interface || inet_pton(AF_INET, interface, &a.sin_addr) != 1)
        a.sin_addr.s_addr = htonl(INADDR_ANY);
    int bindPort = port;
    // Port 0 lets the system choose a free port. This takes the live server mode, RandomizeUDP set
    // and DisableAnyPort at 0.
    if (mode == IpModeLiveSrv && DefSection->GetInt("DisableAnyPort", 0) == 0 &&
        DefSection->GetInt("RandomizeUDP", 0) != 0) {
        bindPort = 0;
        IPLOG(3, "Server mode uses RandomPort (INADDR_ANY)");
    } else {
        IPLOG(3, "Using port %d", port);
    }
    a.sin_port = htons(uint16_t(bindPort));
    // The range is tested on the int because the 16-bit cast wraps: 70000 would otherwise bind
    // port 4464.
    if (bindPort < 0 || bindPort > 65535 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        IPLOG(5, "Cannot bind to IP:%s, port %d", interface, bindPort);
        if (bindPort >= 1 && bindPort <= 1023) {
            IPLOG(4, "Unix systems require ROOT access for <1024 port number.");
            IPLOG(4, "Use /p XXXX option to change default port number.");
        }
        close(fd);
        return -1;
    }
    // Read back from the socket, since with port 0 only the system knows the port chosen.
    sockaddr_in bound{};
    socklen_t blen = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &blen);
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
    IPLOG(3, "Bound to %s:%d, sock %d", text, ntohs(bound.sin_port), fd);

    if (mode == IpModeMulticast) {
#ifdef IP_MULTICAST_ALL
        // only the groups this socket joined, not every group joined on the host for this port
        int zero = 0;
        setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);
#endif
        // A failed join is logged and the socket is still returned, unlike a failed bind or
        // listen, which closes it.
        int err;
        if (MulticastMembership(fd, group, interface, true, &err))
            IPLOG(3, "IP %s added to multicast IP (%s)", interface, group);
        else
            IPLOG(5, "ERROR: Interface:%s ADD multicast IP (%s) err=%d", interface, group ? group : "", err);
    }

    SetReceiveBuffer(fd);
    setSocketBlocking(fd, false);
    if (tcp && listen(fd, kListenBacklog) != 0) {
        IPLOG(5, "Failed to listen on server socket");
        close(fd);
        return -1;
    }
    IPLOG(3, "IP Socket is ready");
    return fd;
}
