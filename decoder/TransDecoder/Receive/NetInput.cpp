/*
 * Opens the sockets for the selected mode and runs one worker thread that passes their data to
 * RLMX_Datagram. IP_Start resolves a server without holding IpMutex, then takes the lock, stops
 * the old run, fills ModParams, opens the socket and starts recieveThread, or resolveThread when a
 * server mode has no usable address. recieveThread polls, reads through packetReceiver, repeats
 * the server requests and sends heartbeats; resolveThread retries the lookup, asks for a restart
 * and keeps the heartbeats going. The socket table belongs to the running thread, so IP_Stop waits
 * for its end before it touches sockets or buffers.
 */
#include "TransDecoder/Receive/NetInput.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/StrUtils.h"
#include "Common/SysClock.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Receive/NetInputState.h"
#include "TransDecoder/Receive/NetSockets.h"
#include "TransDecoder/Receive/Rlmx.h"
#include "TransDecoder/Receive/ServerRequests.h"
#include "TransDecoder/Receive/TcpFraming.h"
#include "Transport/QmRtp.h"

#define IPLOG(level, ...) LogPrint(level, LogTimer(), "IPIN", __VA_ARGS__)

IpModuleParams ModParams;
// Indexed by slot, together with ClientBuf, ClientLen and ClientAddr. An fd of -1 marks a closed
// slot, which poll() skips, so closing one connection does not move the others. In TCP mode slot 0
// is the listening socket.
pollfd TransportSocket[kIpMaxSockets];
int TransportSockNum = 0;
uint8_t* ClientBuf[kIpMaxSockets];
size_t ClientLen[kIpMaxSockets];
sockaddr_in ClientAddr[kIpMaxSockets];

sockaddr_in ServerAddress;
char ServerRequest[kIpServerMsgMax];
size_t ServerRequestLen = 0;
char ServerStopMsg[kIpServerMsgMax];
size_t ServerStopLen = 0;
// 0 means that no round has run since IP_Start, so the first ServerRound sends at once.
uint64_t ServerRequestLast = 0;
uint64_t ServerRequestStart = 0;
int ConnectionMode = 0;
bool ReplyConnected = false;

// 0 stands for nothing received since IP_Start; ServerRound and IP_ConnectionState test for it
// before they compute an age.
std::atomic<uint64_t> IP_LastReceived{0};
std::atomic<uint64_t> IP_LastCallback{0};
std::atomic<uint64_t> SessionRequestLast{0};
std::atomic<unsigned> ModErrorState{0};
// Makes SameSettings answer false, so that IP_Start reopens even with unchanged settings when the
// server could not be used or the path to it was lost.
std::atomic<bool> ConnectionError{false};
std::atomic<CRecvPacketCall*> NetCallBack{nullptr};
std::atomic<bool> NetRecvZero{false};
std::atomic<bool> moduleTerminated{false};
std::atomic<bool> LogSourcesReq{false};
std::atomic<int> Local_RlmxLatency{0};
HANDLE recvHandle = nullptr;
MutexObj IpMutex;

namespace {

constexpr uint32_t kPollMs = 10;
constexpr uint64_t kServerRoundMs = 3000;
constexpr uint64_t kStartWindowMs = 15000;
constexpr uint64_t kSilenceMs = 10000;
constexpr uint64_t kHeartbeatMs = 100;
constexpr uint64_t kSweepMs = 100;
constexpr int kStopRounds = 32;
constexpr int kRecvBatch = 32;   // datagrams per system call
constexpr int kDrainMax = 4096;  // datagrams read per readiness before the other duties get a turn

uint64_t LastHeartbeat = 0;

bool IsServerMode(int mode) { return mode == IpModeLiveSrv || mode == IpModeSession; }
bool TcpMode() { return ModParams.mode == IpModeUnicast && ModParams.tcp; }

const char* AddrText(const sockaddr_in& a, char* text)
{
    inet_ntop(AF_INET, &a.sin_addr, text, INET_ADDRSTRLEN);
    return text;
}

// One stream packet (or RLMX datagram) from a peer.
void HandleDatagram(int slot, uint8_t* data, size_t length, const sockaddr_in& from)
{
    IP_LastReceived.store(GetTicks());
    RLMX_Datagram(slot, data, length, from);
}

#ifndef __linux__
struct mmsghdr {
    msghdr msg_hdr;
    unsigned msg_len;
};
#endif

// One recvmmsg call's buffers, addresses and headers. Only "IP Receive" reads datagrams, and it
// hands on every datagram of a batch before it reads the next one.
struct RecvBatch {
    // The headers point into the object itself, so a copy would still receive into the buffers of
    // the first one. Setting them once is enough, because receiving does not change these pointers
    // and lengths.
    RecvBatch()
    {
        for (int i = 0; i < kRecvBatch; i++) {
            iov[i].iov_base = data[i];
            iov[i].iov_len = kIpDatagramMax;
            msg[i].msg_hdr.msg_name = &from[i];
            msg[i].msg_hdr.msg_iov = &iov[i];
            msg[i].msg_hdr.msg_iovlen = 1;
        }
    }
    uint8_t data[kRecvBatch][kIpDatagramMax];
    sockaddr_in from[kRecvBatch];
    iovec iov[kRecvBatch];
    mmsghdr msg[kRecvBatch];
};
RecvBatch Batch;

// Reads up to a batch of datagrams in one system call and hands them on in arrival order; a stop
// request ends the hand-over (the socket is about to close). The number read, -1 when none was
// waiting or on an error.
int ReceiveUdp(int slot)
{
    for (mmsghdr& m : Batch.msg) {
        // The kernel overwrites these three fields on a receive, so they are set again before each
        // batch; a smaller name length left behind would cut off the next sender's address.
        m.msg_hdr.msg_namelen = sizeof(sockaddr_in);
        m.msg_hdr.msg_controllen = 0;
        m.msg_hdr.msg_flags = 0;
    }
    const int fd = TransportSocket[slot].fd;
#ifdef __linux__
    int n = recvmmsg(fd, Batch.msg, kRecvBatch, MSG_DONTWAIT, nullptr);
#else
    // no batched read on this system: the same batch one datagram at a time
    int n = 0;
    for (ssize_t got; n < kRecvBatch && (got = recvmsg(fd, &Batch.msg[n].msg_hdr, MSG_DONTWAIT)) >= 0; n++)
        Batch.msg[n].msg_len = unsigned(got);
#endif
    if (n <= 0)
        return -1;
    for (int i = 0; i < n && !moduleTerminated.load(std::memory_order_relaxed); i++)
        HandleDatagram(slot, Batch.data[i], Batch.msg[i].msg_len, Batch.from[i]);
    return n;
}

// Appends what the connection has and hands on every complete packet, each headed by its u16
// length. A full buffer without a complete packet can never complete: reported as closed.
int ReceiveTcp(int slot)
{
    uint8_t* buf = ClientBuf[slot];
    if (!buf)
        return 0;
    // Only the free end of the buffer is filled, so the start of an incomplete packet stays in
    // front of the bytes that complete it.
    size_t room = kIpDatagramMax - ClientLen[slot];
    if (room == 0)
        return 0;
    ssize_t n = recv(TransportSocket[slot].fd, buf + ClientLen[slot], room, 0);
    // 0 tells ServeTcp to close the slot. -1 means nothing could be read just now: a non-blocking
    // socket without data or an interrupted call is no reason to drop the peer.
    if (n <= 0)
        return n == 0 ? 0 : (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? -1 : 0);
    ClientLen[slot] = TakeFramedPackets(buf, ClientLen[slot] + size_t(n), [slot](uint8_t* packet, size_t length) {
        HandleDatagram(slot, packet, length, ClientAddr[slot]);
    });
    if (ClientLen[slot] == kIpDatagramMax) {
        LOG_LIMITED(4, "IPIN", "TCP connection #%i announced a packet of %u bytes, more than the %zu-byte buffer holds",
                    slot, unsigned(RdLe16(buf)), kIpDatagramMax);
        return 0;
    }
    return int(n);
}

// Frees the slot but keeps its ClientBuf, which AcceptConnection reuses and IP_Stop releases.
// Clearing revents keeps events of the old connection from being served, and clearing ClientLen
// discards its unfinished packet.
void CloseSlot(int slot)
{
    int fd = TransportSocket[slot].fd;
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
    TransportSocket[slot].fd = -1;
    TransportSocket[slot].revents = 0;
    ClientLen[slot] = 0;
}

void AcceptConnection()
{
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = accept(TransportSocket[0].fd, reinterpret_cast<sockaddr*>(&peer), &len);
    if (fd < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            IPLOG(5, "accept() error : %s", strerror(errno));
        return;
    }
    // ReceiveTcp calls recv() without MSG_DONTWAIT, so the socket itself must be non-blocking;
    // otherwise one silent peer could hold up the thread for every connection.
    if (!setSocketBlocking(fd, false)) {
        IPLOG(5, "accept() fails - can set NONBLOCK");
        close(fd);
        return;
    }
    int slot = addTransportSocket(fd);
    if (slot < 0) {
        IPLOG(5, "accept() fails - no place");
        close(fd);
        return;
    }
    ClientAddr[slot] = peer;
    ClientLen[slot] = 0;
    if (!ClientBuf[slot])
        ClientBuf[slot] = static_cast<uint8_t*>(malloc(kIpDatagramMax));
    if (!ClientBuf[slot]) {
        IPLOG(5, "accept() fails - no memory");
        CloseSlot(slot);
        return;
    }
    char text[INET_ADDRSTRLEN];
    IPLOG(3, "----------------------------- new TCP connection ACCEPTED %i -----------------------------", slot);
    IPLOG(3, "Client info: Address=%s Port=%d", AddrText(peer, text), ntohs(peer.sin_port));
}

// Serves the connections first and the listener last, so a new connection is not looked at before
// poll() has reported on it. A peer that sent data and hung up is closed in a later round, when
// recv() returns 0.
void ServeTcp()
{
    for (int i = 1; i < TransportSockNum; i++) {
        pollfd& p = TransportSocket[i];
        if (p.fd < 0 || !p.revents)
            continue;
        // a peer that sends and closes at once reports both: what it sent is read first
        bool closed;
        if (p.revents & POLLIN)
            closed = packetReceiver(i) == 0 && p.fd >= 0;
        else
            closed = (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
        if (closed) {
            IPLOG(4, "Delete TCP connection #%i", i);
            CloseSlot(i);
        }
    }
    if (TransportSocket[0].revents & POLLIN)
        AcceptConnection();
}

// Drains every readable socket before the thread's other duties: a batch shorter than a full one
// means the socket had no more.
void ServeUdp()
{
    for (int i = 0; i < TransportSockNum; i++) {
        if (TransportSocket[i].fd < 0 || !(TransportSocket[i].revents & POLLIN))
            continue;
        // With 70 datagrams waiting, the reads return 32, 32 and 6, and the short batch ends the
        // loop without another system call. With exactly 64, a third read finds nothing and ends
        // it. Under constant load the limit of 4096 is reached after 128 full batches.
        for (int read = 0; read < kDrainMax && !moduleTerminated.load();) {
            int n = packetReceiver(i);
            if (n <= 0)
                break;
            read += n;
            if (n < kRecvBatch)
                break;
        }
    }
}

// Sends the STOP text 64 times, two per round with a pause of 1 ms, since UDP may lose any of
// them. A round fails when either send fails; 16 or more failed rounds out of 32 give false, which
// ServerRound takes as a lost path. Where there is no server or no socket there is nothing to
// stop, and the result is true.
bool StopServerStream()
{
    if (!IsServerMode(ModParams.mode) || TransportSockNum < 1 || TransportSocket[0].fd < 0)
        return true;
    char text[INET_ADDRSTRLEN];
    IPLOG(3, "Sending STOP requests to Server %s:%d", AddrText(ServerAddress, text), ntohs(ServerAddress.sin_port));
    int failed = 0;
    for (int round = 0; round < kStopRounds; round++) {
        bool ok = true;
        for (int k = 0; k < 2; k++)
            if (IP_Reply(TransportSocket[0].fd, ServerStopMsg, ServerStopLen, ServerAddress) < 0)
                ok = false;
        if (!ok) {
            failed++;
            IPLOG(5, "STOP Request to server error %i %s", errno, strerror(errno));
        }
        Sleep(1);
    }
    return failed < kStopRounds / 2;
}

// Repeats the START request about every three seconds while the stream is starting or alive. With
// the first request at 1000 ms, requests go on until 16000 ms even if nothing arrives; if the last
// packet came at 15000 ms, they go on until 25000 ms. After that the stream is stopped.
void ServerRound(uint64_t now)
{
    if (ServerRequestLast && now - ServerRequestLast <= kServerRoundMs)
        return;
    ServerRequestLast = now;
    if (!ServerRequestStart)
        ServerRequestStart = now;
    uint64_t last = IP_LastReceived.load();
    if (now - ServerRequestStart <= kStartWindowMs || (last && now - last <= kSilenceMs)) {
        long r = IP_Reply(TransportSocket[0].fd, ServerRequest, ServerRequestLen, ServerAddress);
        char text[INET_ADDRSTRLEN];
        AddrText(ServerAddress, text);
        if (r < 0)
            IPLOG(5, "START Request to server error %i %s", errno, strerror(errno));
        else if (ModParams.mode == IpModeSession)
            IPLOG(3, "Sending START Session %s to server %s : %d ...result=%d", ModParams.session.code, text,
                  ntohs(ServerAddress.sin_port), int(r));
        else
            IPLOG(3, "Sending START request to server %s : %d Login \"%s\" Rep \"%s\" DRM/SESID \"%s\"...result=%d",
                  text, ntohs(ServerAddress.sin_port), LoginForLog(ModParams.live.login), ModParams.live.rep,
                  ModParams.live.net1, int(r));
        return;
    }
    IPLOG(3, "Timeout Connection, sending STOP request to server");
    if (!StopServerStream()) {
        ConnectionError.store(true);
        AppNeedRestart("Path to server lost");
    }
    // Lets the next round open a new 15-second start window, so the server is asked again after a
    // time-out.
    ServerRequestStart = 0;
}

// Tells a consumer that asked for it that time passes without data. Both ages must exceed 100 ms:
// the first holds heartbeats back while packets are flowing, the second spaces them out during
// silence. LastHeartbeat needs no lock, because the two threads that use it do not run at the same
// time.
void Heartbeat(uint64_t now)
{
    CRecvPacketCall* consumer = NetCallBack.load();
    if (!consumer || !NetRecvZero.load())
        return;
    uint64_t last = IP_LastCallback.load();
    if (now - last > kHeartbeatMs && now - LastHeartbeat > kHeartbeatMs) {
        LastHeartbeat = now;
        consumer->RecvPacket(nullptr, 0, nullptr);
    }
}

uint32_t recieveThread(void*)
{
    uint64_t lastSweep = 0;
    LastHeartbeat = 0;
    // Read once, since the mode is set before the thread is created and IP_Stop waits for the
    // thread before changing it.
    bool tcp = TcpMode();
    while (!moduleTerminated.load()) {
        // The 10 ms limit keeps the duties below running on a silent network and bounds how long a
        // stop request goes unnoticed here.
        int ready = poll(TransportSocket, nfds_t(TransportSockNum), kPollMs);
        if (ready > 0) {
            if (tcp)
                ServeTcp();
            else
                ServeUdp();
        }
        // Taken after the sockets were served, so IP_LastReceived is not later than now; with an
        // earlier reading the unsigned age in ServerRound could wrap to a huge value and look like
        // silence.
        uint64_t now = GetTicks();
        if (IsServerMode(ModParams.mode))
            ServerRound(now);
        Heartbeat(now);
        CRecvPacketCall* consumer = NetCallBack.load();
        // Runs only with a consumer, because both the latency and the activity that decides about
        // dead sources come from it.
        if (consumer && now - lastSweep > kSweepMs) {
            lastSweep = now;
            Local_RlmxLatency.store(consumer->ReportLatency());
            IP_Src_EraseDead(consumer->StreamActivity(), int64_t(now));
        }
        // Reading and clearing in one step means a request made during the logging is kept for the
        // next pass; several requests before this point give one log.
        if (LogSourcesReq.exchange(false))
            IP_Src_Log(int64_t(now));
    }
    return 0;
}

// Resolves the server of a waiting server mode again. The lookup (or the session broker) runs
// without IpMutex: ModParams does not change while this thread runs, and the status readers that
// take the lock never wait for a name server or the broker.
void ResolveRound()
{
    // IP_Stop holds IpMutex while it waits for this thread, so a blocking lock here would
    // deadlock. A missed round is made up about three seconds later.
    if (!IpMutex.try_lock())
        return;
    const int mode = ModParams.mode;
    IpLiveSrv live = ModParams.live;
    IpSession session = ModParams.session;
    IpMutex.unlock();
    if (mode == IpModeLiveSrv && (!live.resolved[0] || !live.port)) {
        live.resolveResult = ResolveLiveSrv(live.server, live.resolved, sizeof live.resolved);
        if (!live.resolved[0] || !live.port)
            return;
        // Once the address is stored, later rounds find it set and ask for no further restart. If
        // the lock is taken just now, the address is not stored and the next round repeats both
        // the lookup and the restart request.
        if (IpMutex.try_lock()) {
            sstrcpy(ModParams.live.resolved, live.resolved);
            ModParams.live.resolveResult = live.resolveResult;
            IpMutex.unlock();
        }
        IPLOG(4, "LiveServer Addr %s resolved to %s:%i", live.server, live.resolved, live.port);
        AppNeedRestart("LiveServer address resolved");
    } else if (mode == IpModeSession && (session.result < 0 || !session.address[0] || !session.port)) {
        if (!session.ResolveServer() || !session.address[0] || !session.port)
            return;
        if (IpMutex.try_lock()) {
            ModParams.session = session;
            IpMutex.unlock();
        }
        IPLOG(4, "Session SSID %s resolved to %s:%i", session.code, session.address, session.port);
        AppNeedRestart("Session server resolved");
    }
}

// Sleeps in 10 ms steps so that heartbeats keep their pace and a stop is seen soon. A lookup in
// progress delays both, and IP_Stop waits until it returns.
uint32_t resolveThread(void*)
{
    uint64_t lastRound = 0;
    LastHeartbeat = 0;
    while (!moduleTerminated.load()) {
        Sleep(10);
        uint64_t now = GetTicks();
        if (!lastRound || now - lastRound > kServerRoundMs) {
            lastRound = now;
            if (!ServerRequestStart)
                ServerRequestStart = now;
            ResolveRound();
        }
        Heartbeat(now);
    }
    return 0;
}

// Compares just what the mode uses: in unicast mode a changed multicast address does not force a
// reopen. For a session the code decides, because address and port are results of resolving it.
// The caller must hold IpMutex.
bool SameSettings(const IpModuleParams& p)
{
    if (ConnectionError.load() || p.mode != ModParams.mode || p.port != ModParams.port)
        return false;
    switch (p.mode) {
    case IpModeUnicast: return p.tcp == ModParams.tcp;
    case IpModeLiveSrv: return !(p.live != ModParams.live);
    case IpModeMulticast:
        return !strcmp(p.multicastIP, ModParams.multicastIP) && !strcmp(p.secondIP, ModParams.secondIP);
    case IpModeSession: return !strcmp(p.session.code, ModParams.session.code);
    default: return true;
    }
}

// inet_pton() takes numeric dotted addresses only, so a host name gives false here; names have to
// be resolved before.
bool SetServerAddress(const char* address, int port)
{
    memset(&ServerAddress, 0, sizeof ServerAddress);
    ServerAddress.sin_family = AF_INET;
    ServerAddress.sin_port = htons(uint16_t(port));
    return inet_pton(AF_INET, address, &ServerAddress.sin_addr) == 1;
}

}  // namespace

// On a connected socket the destination in to is ignored and send() is used, because some systems
// refuse sendto() with an address there. MSG_NOSIGNAL turns a write to a closed TCP peer into an
// error return instead of a SIGPIPE that would end the process.
long IP_Reply(int fd, const void* data, size_t length, const sockaddr_in& to)
{
    if (ReplyConnected)
        return long(send(fd, data, length, MSG_NOSIGNAL));
    return long(sendto(fd, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

// The result is positive for progress (datagrams for UDP, bytes for TCP), 0 when a TCP connection
// is over and -1 when there was nothing to read or the slot is not open. ReceiveUdp does not
// return 0, so the closing value stays unique to TCP.
int packetReceiver(int slot)
{
    if (slot < 0 || slot >= TransportSockNum || TransportSocket[slot].fd < 0)
        return -1;
    return TcpMode() && slot > 0 ? ReceiveTcp(slot) : ReceiveUdp(slot);
}

// Returns true even when the server address is missing: the error state then tells the caller, and
// resolveThread keeps trying. params must not be ModParams itself, since IP_Stop clears the
// multicast addresses there before they are copied.
bool IP_Start(IpModuleParams& params)
{
    IPLOG(6, "IP_Start call with Mode=%s", ToText(params.mode));
    {
        PosixLock lock(IpMutex);
        if (SameSettings(params)) {
            IPLOG(3, "IP Module settings was not changed, reopen not required, continue operations");
            return true;
        }
    }
    // The server is resolved before the lock is taken: a name lookup or the session broker may take
    // seconds, and the status readers must not wait for them.
    const int mode = params.mode;
    IpLiveSrv live = params.live;
    IpSession session;
    session.CleanUp();
    // Only the code is taken over from the caller, so an address or result of an earlier lookup
    // cannot pass for a new one.
    sstrcpy(session.code, params.session.code);
    if (mode == IpModeLiveSrv)
        live.resolveResult = ResolveLiveSrv(live.server, live.resolved, sizeof live.resolved);
    else if (mode == IpModeSession)
        session.ResolveServer();

    PosixLock lock(IpMutex);
    // IP_Stop locks IpMutex again, so the mutex has to be recursive. The lock stays held until the
    // new run is set up, and status readers that take it do not see a half-filled state.
    IP_Stop();
    if (mode == IpModeDisabled) {
        IPLOG(3, "IP Module disabled");
        return true;
    }
    ModParams.port = params.port;
    ModParams.tcp = params.tcp;
    sstrcpy(ModParams.multicastIP, params.multicastIP);
    sstrcpy(ModParams.secondIP, params.secondIP);
    ModParams.live = live;
    ModParams.session = session;
    ServerRequestLast = ServerRequestStart = 0;
    IP_LastReceived.store(0);
    IP_LastCallback.store(0);
    SessionRequestLast.store(0);
    // IP_Stop left this true; it must be false before the thread is created, or its loop would end
    // at once.
    moduleTerminated.store(false);
    ModErrorState.store(0);
    ReplyConnected = false;
    ServerRequestLen = ServerStopLen = 0;

    const char* local = "0.0.0.0";
    IPLOG(3, "===== Initializing IP transport sockets =============");
    IPLOG(3, "IP module mode selected: \"%s\"", ModeLogName(mode));
    IPLOG(3, "Local Single IP  %s", local);
    int fd = openSocket(mode, local, ModParams.multicastIP, ModParams.port, mode == IpModeUnicast && ModParams.tcp);
    // ModParams.mode is still disabled at this point, so the next IP_Start in the same mode does
    // not count as unchanged and tries to open the socket again.
    if (fd < 0) {
        ModErrorState.store(1);
        return false;
    }
    addTransportSocket(fd);

    ConnectionMode = IsServerMode(mode) ? 1 : 0;
    if (mode == IpModeMulticast && ModParams.secondIP[0]) {
        IPLOG(4, "Interface for second IP not used or not found");
        int err;
        if (MulticastMembership(fd, ModParams.secondIP, local, true, &err))
            IPLOG(3, "SAME IP %s connected to multicast IP (%s)", local, ModParams.secondIP);
        else
            IPLOG(5, "ERROR: ADD multicast IP (%s) error!", ModParams.secondIP);
    } else if (IsServerMode(mode)) {
        ServerRequestLen = BuildServerStart(mode, ModParams.live, ModParams.session, ServerRequest, sizeof ServerRequest);
        ServerStopLen = BuildServerStop(mode, ModParams.live, ServerStopMsg, sizeof ServerStopMsg);
    }
    if (mode == IpModeLiveSrv) {
        const IpLiveSrv& l = ModParams.live;
        // The address is set last, and only with a resolved text, a port and a request that fit
        // the buffer. Any gap leads to state 7 and so to the resolve thread.
        if (l.resolved[0] && l.port && ServerRequestLen && SetServerAddress(l.resolved, l.port)) {
            IPLOG(3, "Server mode: %s:%d Login \"%s\" Rep \"%s\" DRM/SESID \"%s\"", l.resolved, l.port,
                  LoginForLog(l.login), l.rep, l.net1);
        } else {
            ModErrorState.store(7);
            IPLOG(5, "Incorrect LiveServer configured! Addr:%s IP:%s Port:%i", l.server, l.resolved, l.port);
        }
    } else if (mode == IpModeSession) {
        const IpSession& s = ModParams.session;
        if (s.result >= 0 && s.address[0] && s.port && ServerRequestLen && SetServerAddress(s.address, s.port)) {
            IPLOG(3, "Session mode: %s:%d SessID \"%s\"", s.address, s.port, s.code);
        } else {
            // not resolved yet counts as an initialisation error here, never as no error
            ModErrorState.store(s.result >= 0 || s.result == -1 ? 1 : SessionErrorState(s.result));
            IPLOG(5, "Session SessID \"%s\" not resolved! Err:%i", s.code, s.result);
        }
    }
    if (IsServerMode(mode) && ModErrorState.load() == 0) {
        // From here on IP_Reply uses send(). Connecting a UDP socket sends nothing; it fixes the
        // destination and makes the kernel drop datagrams from other senders.
        ReplyConnected = true;
        for (int i = 0; i < TransportSockNum; i++)
            if (TransportSocket[i].fd >= 0 &&
                connect(TransportSocket[i].fd, reinterpret_cast<sockaddr*>(&ServerAddress), sizeof ServerAddress) != 0)
                IPLOG(5, "Can't connect server socket, err = %i %s", errno, strerror(errno));
    }

    // Set before the thread is created, because the thread chooses its TCP, UDP and server duties
    // by it.
    ModParams.mode = mode;
    if (ModErrorState.load() != 0) {
        recvHandle = CreateThreadD(nullptr, 0, resolveThread, nullptr, 0, nullptr, "IP Resolve");
        // The restart that resolveThread asks for comes with the same settings; without this flag
        // IP_Start would keep the waiting run.
        ConnectionError.store(true);
    } else {
        recvHandle = CreateThreadD(nullptr, 0, recieveThread, nullptr, 0, nullptr, "IP Receive");
        SetThreadPriority(recvHandle, 10);
    }
    IPLOG(3, "===== IP transport sockets initialized=============");
    return true;
}

// The order matters: the thread ends first, then STOP requests and group leaving use the sockets
// while they are open and the mode is still known, and the mode is reset last. It must not be
// called from the worker thread, which would wait for itself, and nothing that thread calls may
// block on IpMutex, which is held during the wait.
int IP_Stop()
{
    PosixLock lock(IpMutex);
    moduleTerminated.store(true);
    if (recvHandle) {
        while (WaitForSingleObject(recvHandle, 10) == WAIT_TIMEOUT)
            IPLOG(3, "WaitFor RecvTread");
        CloseHandle(recvHandle);
        recvHandle = nullptr;
    }
    StopServerStream();
    for (int i = 0; i < TransportSockNum; i++) {
        int fd = TransportSocket[i].fd;
        if (fd < 0)
            continue;
        if (ModParams.mode == IpModeMulticast) {
            for (char* group : {ModParams.multicastIP, ModParams.secondIP}) {
                if (!group[0])
                    continue;
                int err;
                if (MulticastMembership(fd, group, "0.0.0.0", false, &err))
                    IPLOG(3, "disconnected from multicast IP (%s)", group);
                else
                    IPLOG(5, "ERROR: cannot drop multicast IP (%s) error!,code=%d", group, err);
                group[0] = 0;
            }
        }
        CloseSlot(i);
    }
    TransportSockNum = 0;
    // Covers every slot, also those closed earlier, because CloseSlot keeps their buffers.
    for (int i = 0; i < kIpMaxSockets; i++) {
        free(ClientBuf[i]);
        ClientBuf[i] = nullptr;
        ClientLen[i] = 0;
    }
    IP_Src_Unselect();
    ConnectionError.store(false);
    ReplyConnected = false;
    ModParams.mode = IpModeDisabled;
    return 0;
}

// The flag is stored before the pointer, so a thread that sees the new consumer also sees its
// heartbeat choice. A call to the previous consumer may still be running on return; IP_Stop waits
// for it, so stop before destroying a consumer.
void IP_RegisterCallback(CRecvPacketCall* consumer, bool heartbeat)
{
    NetRecvZero.store(heartbeat);
    NetCallBack.store(consumer);
}

int IP_LocalPort() { return ModParams.port; }
void IP_LogSources() { LogSourcesReq.store(true); }
int IP_ModuleMode() { return ModParams.mode; }
unsigned IP_ErrorState() { return ModErrorState.load(); }

unsigned IP_ConnectionState()
{
    PosixLock lock(IpMutex);
    if (!IsServerMode(ModParams.mode))
        return 0;
    // Loaded before GetTicks() is called, so a packet arriving in between cannot make the unsigned
    // age wrap. An age of 10000 ms still counts as receiving, 10001 ms does not.
    uint64_t last = IP_LastReceived.load();
    if (!last || GetTicks() - last > kSilenceMs)
        return 1;
    return SignalWasLocked ? 3 : 2;
}

