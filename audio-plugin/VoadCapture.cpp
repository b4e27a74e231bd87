// The capture thread: readers of the device's output connect to the capture socket; every cycle
// (at most 500 ms) each gets a keep-alive record, and those that took it are published to the
// output I/O, which sends them one record per I/O cycle.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "VoadLink.h"
#include "VoadLog.h"
#include "VoadSocket.h"
#include "VoadState.h"

std::atomic<int> gAccSock{-1};

namespace {

uint8_t keepAlive[kAudioLinkHeaderSize];

bool Interrupted(int rc) { return rc < 0 && errno == EINTR; }

void Accept(int sock, int (&clients)[kSendGroupSize])
{
    int size = kLinkBufferSize;
    if (setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &size, sizeof size) != 0) {
        VLOG(5, "ThreadAcpt: Can't set SNVBUF to %i B", kLinkBufferSize);
        closeTheSock(sock);
        return;
    }
    // Linux keeps the send low-water mark at one byte and refuses to change it (ENOPROTOOPT):
    // that is the mark asked for.
    int lowat = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_SNDLOWAT, &lowat, sizeof lowat) != 0 && errno != ENOPROTOOPT) {
        VLOG(5, "ThreadAcpt: Can't set LOWAT=0");
        closeTheSock(sock);
        return;
    }
    VLOG(3, "ThreadAcpt: SOCK new connection accepted, bufSz=%i", kLinkBufferSize);
    for (int slot = kSendGroupSize - 1; slot >= 0; --slot)
        if (clients[slot] < 0) {
            clients[slot] = sock;
            return;
        }
    VLOG(5, "ThreadAcpt: No place for new client, limit is %i", kSendGroupSize);
    closeTheSock(sock);
}

// Closes a reader and takes it out of the published group at once, so that the output I/O never
// sends to a closed (or already reused) descriptor. The caller holds the mutex.
void Drop(int (&clients)[kSendGroupSize], int slot)
{
    if (gSendGroup[slot] == clients[slot]) {
        gSendGroup[slot] = -1;
        --gSendCnt;
    }
    gSendTorn[slot] = false;
    closeTheSock(clients[slot]);
    clients[slot] = -1;
}

enum class Pass { Live, Dropped, Signal };

// One reader's keep-alive check; the lock is held except during the pauses between polls.
Pass KeepAlive(int (&clients)[kSendGroupSize], int slot, std::unique_lock<std::mutex>& lock)
{
    const int sock = clients[slot];
    pollfd p{sock, POLLOUT, 0};
    for (int polls = 1;; ++polls) {
        int rc = poll(&p, 1, 0);
        if (Interrupted(rc)) {
            VLOG(5, "ClientAcc thread Signal received, exit");
            return Pass::Signal;
        }
        if (rc < 0 && errno != EAGAIN) {
            VLOG(5, "ThreadAcpt: SOCK keepAlive: POLL error %s", strerror(errno));
            Drop(clients, slot);
            return Pass::Dropped;
        }
        if (rc > 0)
            break;
        if (polls == 10) {
            VLOG(5, "ThreadAcpt: SOCK keepAlive: the socket not polled");
            Drop(clients, slot);
            return Pass::Dropped;
        }
        lock.unlock();
        timespec pause{0, 5000000};
        nanosleep(&pause, nullptr);
        lock.lock();
    }
    // Checked with the lock held again: the output I/O may have torn a record during a pause.
    if (gSendTorn[slot]) {
        VLOG(5, "ThreadAcpt: SOCK keepAlive: a record went out in part");
    } else if (p.revents & POLLHUP) {
        VLOG(5, "ThreadAcpt: SOCK keepAlive: the socket was disconnected");
    } else if (p.revents & (POLLERR | POLLNVAL)) {
        VLOG(5, "ThreadAcpt: SOCK keepAlive: the socket contains error");
    } else if (!(p.revents & POLLOUT)) {
        VLOG(5, "ThreadAcpt: SOCK keepAlive: the socket not ready for out");
    } else {
        int queued = -1;
        bool room = SocketHasRoom(sock, kAudioLinkHeaderSize, &queued);
        if (queued < 0) {
            VLOG(5, "ThreadAcpt: SOCK keepAlive: can't get NWRITE size");
        } else if (!room) {
            VLOG(5, "ThreadAcpt: SOCK keepAlive: seems socket receiver hangs");
        } else {
            size_t sent = SocketSendAll(sock, keepAlive, sizeof keepAlive, false);
            if (sent == sizeof keepAlive)
                return Pass::Live;
            if (sent == 0)
                VLOG(5, "ThreadAcpt: SOCK keepAlive: error %s", strerror(errno));
            else
                VLOG(5, "ThreadAcpt: SOCK keepAlive: unknown error sz=%zi buff=%u", ssize_t(sent), unsigned(queued));
        }
    }
    Drop(clients, slot);
    return Pass::Dropped;
}

}  // namespace

void VOAD_ThreadClientAcc()
{
    AudioLinkPack(AudioLinkDeviceRecord(), keepAlive);
    int clients[kSendGroupSize];
    for (int& c : clients)
        c = -1;
    VLOG(3, "ThreadAcpt: started");
    while (!TerminateThread.load()) {
        LogOpen();
        pollfd p{gAccSock.load(), POLLIN, 0};
        int rc = poll(&p, 1, 500);
        if (Interrupted(rc)) {
            VLOG(5, "ThreadAcpt: Signal received, exit");
            TerminateThread = true;
            break;
        }
        if (rc > 0 && (p.revents & POLLIN)) {
            int sock = accept4(p.fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (Interrupted(sock)) {
                VLOG(5, "ThreadAcpt: Signal received, exit");
                TerminateThread = true;
                break;
            }
            if (sock < 0)
                VLOG(5, "ThreadAcpt: SOCK accept error: %s", strerror(errno));
            else
                Accept(sock, clients);
        } else if (rc != 0) {
            VLOG(5, "ThreadAcpt: SOCK accept error: %s", rc < 0 ? strerror(errno) : "listening socket failed");
            timespec pause{0, 500000000};  // a broken listening socket must not spin
            nanosleep(&pause, nullptr);
        }

        int live = 0;
        bool signal = false;
        std::unique_lock<std::mutex> lock(gPlugIn_StateMutex);
        for (int slot = 0; slot < kSendGroupSize && !signal; ++slot) {
            if (clients[slot] < 0)
                continue;
            Pass pass = KeepAlive(clients, slot, lock);
            live += pass == Pass::Live;
            signal = pass == Pass::Signal;
        }
        if (signal) {
            TerminateThread = true;
            break;
        }
        for (int slot = 0; slot < kSendGroupSize; ++slot) {
            gSendGroup[slot] = clients[slot];
            gSendTorn[slot] = false;
        }
        gSendCnt = live;
    }

    std::lock_guard<std::mutex> hold(gPlugIn_StateMutex);
    for (int slot = 0; slot < kSendGroupSize; ++slot) {
        gSendGroup[slot] = -1;
        closeTheSock(clients[slot]);
    }
    gSendCnt = 0;
    closeTheSock(gAccSock.exchange(-1));
    VLOG(3, "ThreadAcpt: exit");
}
