// The feed thread: one feeder (the decoder's feed driver) connects to the feed socket, gets the
// device's configuration record and sends time-stamped records, whose samples go into the receive
// ring at the place their time stamps give. A feeder silent for 500 ms is dropped and the input
// falls silent at once.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "AudioLinkPaths.h"
#include "VoadClock.h"
#include "VoadLink.h"
#include "VoadLog.h"
#include "VoadRing.h"
#include "VoadSocket.h"

namespace {

uint8_t* RecvBuff = nullptr;  // payloads, grown to the largest received (at most 4 MiB)
size_t BuffSize = 0;

bool Interrupted(int rc) { return rc < 0 && errno == EINTR; }

// A new feeder: receive buffer, time-out, then the configuration record. False when closed.
bool SetupFeeder(int sock)
{
    static uint8_t config[kAudioLinkHeaderSize];
    AudioLinkPack(AudioLinkDeviceRecord(), config);
    int size = kLinkBufferSize, lowat = 1;
    timeval timeout{0, 500000};
    const char* failure = nullptr;
    if (setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) != 0)
        failure = "ThreadRecv: Can't set RCVBUF to 393216 B";
    else if (setsockopt(sock, SOL_SOCKET, SO_RCVLOWAT, &lowat, sizeof lowat) != 0)
        failure = "ThreadRecv: Can't set RCVLOWAT=1";
    else if (setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0)
        failure = "ThreadRecv: Can't set RCVTIMEO";
    if (!failure) {
        VLOG(3, "ThreadRecv: SOCK new Out connection accepted, bufSz=%i", kLinkBufferSize);
        if (SocketSendAll(sock, config, sizeof config, false) == sizeof config)
            return true;
        failure = "ThreadRecv: Can't send Info";
    }
    VLOG(5, "%s", failure);
    closeTheSock(sock);
    return false;
}

// Receives exactly size bytes; the count received (short on failure or end of stream).
size_t ReceiveAll(int sock, uint8_t* data, size_t size)
{
    size_t got = 0;
    while (got < size) {
        ssize_t n = recv(sock, data + got, size - got, MSG_WAITALL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got;
}

// Receives and places one record. False when the feeder must be closed; err is then the error
// number of the failed receive (0 for the end of the stream or a refused record).
bool ReceiveRecord(int sock, int* err)
{
    uint8_t head[kAudioLinkHeaderSize];
    errno = 0;
    size_t got = ReceiveAll(sock, head, sizeof head);
    if (got != sizeof head) {
        *err = errno;
        if (got > 0)  // a header cut short by the time-out: the stream's framing is lost
            VLOG(5, "ThreadRecv: header cut short (%zu of 32 bytes)", got);
        else
            VLOG(5, "ThreadRecv: Sock need reconnection Err %i: %s", errno, strerror(errno));
        return false;
    }
    AudioLinkHeader h = AudioLinkUnpack(head);
    size_t payload = 0;
    EAudioLinkCheck check = AudioLinkCheck(h, &payload);
    if (check != EAudioLinkCheck::Ok) {
        // The record's length cannot be trusted, so nothing after it can be read as records.
        static CVoadLimiter limiter;
        unsigned held;
        if (limiter.Allow(&held))
            VLOG(5, "RecvProc: record refused: %s (channels %i, format %i, frames %i; %u more held back)",
                 AudioLinkCheckText(check), h.channels, h.sampleFormat, h.frameCount, held);
        *err = 0;
        return false;
    }
    if (h.frameCount == 0)
        return true;  // configuration or keep-alive: nothing follows
    if (BuffSize < payload) {
        uint8_t* grown = new (std::nothrow) uint8_t[payload];
        if (!grown) {
            VLOG(5, "RecvProc: Alloc buff fails");
            *err = ENOMEM;
            return false;
        }
        delete[] RecvBuff;
        RecvBuff = grown;
        BuffSize = payload;
    }
    errno = 0;
    if (ReceiveAll(sock, RecvBuff, payload) != payload) {
        *err = errno;
        if (errno)
            VLOG(5, "RecvProc: SOCK need reconnection Err %i: %s", errno, strerror(errno));
        else
            VLOG(5, "Connection closed by peer client");
        return false;
    }
    VoadFeedPlace(h, RecvBuff, payload);
    return true;
}

void CloseFeeder(int* feeder, const char* why)
{
    RingClear();
    closeTheSock(*feeder);
    *feeder = -1;
    VLOG(5, "%s", why);
}

// Pauses ms milliseconds; false when a signal cut the pause short.
bool Pause(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    return nanosleep(&t, nullptr) == 0;
}

}  // namespace

bool VoadFeedPlace(const AudioLinkHeader& h, const uint8_t* payload, size_t size)
{
    if (h.sampleFormat != kAudioLinkInt32) {
        static CVoadLimiter limiter;
        unsigned held;
        if (limiter.Allow(&held))
            VLOG(4, "RecvProc: records of sample format %i dropped: the device takes 32-bit integers (%u more)",
                 h.sampleFormat, held);
        return false;
    }
    size_t need = 0;
    if (AudioLinkCheck(h, &need) != EAudioLinkCheck::Ok || need == 0 || size < need)
        return false;
    IOAnchor io = ClockAnchor();
    if (!io.running || h.timeNs < io.anchorNs)
        return false;
    uint32_t position = uint32_t(NsToSamples(h.timeNs - io.anchorNs) % kDevice_RingFrames);
    RingPlace(position, payload, h.channels, uint32_t(h.frameCount));
    return true;
}

void VOAD_ThreadRecv()
{
    const std::string path = AudioLinkPath(kAudioLinkFeedName);
    int listening = -1, feeder = -1;
    VLOG(3, "ThreadRecv: started");
    while (!TerminateThread.load()) {
        if (listening < 0) {
            listening = VOAD_SetupSrv(path.c_str());
            if (listening < 0) {
                VLOG(5, "SOCK AccOut create error");
                if (!Pause(500)) {
                    VLOG(5, "ThreadRecv: Signal received, exit");
                    TerminateThread = true;
                }
                continue;
            }
            VLOG(3, "ThreadRecv: SOCK AccOutput created successfully");
        }

        pollfd l{listening, POLLIN, 0};
        int rc = poll(&l, 1, feeder < 0 ? 500 : 0);
        if (rc < 0) {
            VLOG(5, "ThreadRecv: SOCK AccOut error: %s", strerror(errno));
            if (feeder < 0 && !Interrupted(rc))
                Pause(500);  // a failing poll must not spin
        } else if (rc > 0 && (l.revents & POLLIN)) {
            int sock = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
            if (sock < 0) {
                VLOG(5, "ThreadRecv: SOCK accept error: %s", strerror(errno));
            } else if (feeder >= 0) {
                VLOG(5, "Refuse connection due some client already connected");
                closeTheSock(sock);
            } else if (SetupFeeder(sock)) {
                feeder = sock;
            }
        }
        if (feeder < 0)
            continue;

        pollfd f{feeder, POLLIN, 0};
        rc = poll(&f, 1, 500);
        if (rc == 0) {
            CloseFeeder(&feeder, "ThreadRecv: closes the socket due timeout");
        } else if (rc > 0 && (f.revents & POLLIN)) {
            // Data first, even with a hang-up beside it: the last records of a feeder that
            // closed are still placed, and the end of the stream then closes it.
            int err = 0;
            if (!ReceiveRecord(feeder, &err)) {
                char why[160];
                snprintf(why, sizeof why, "ThreadRecv: closes the socket due recv err %i=%s", err, strerror(err));
                CloseFeeder(&feeder, why);
            }
        } else if (rc > 0 && (f.revents & POLLHUP)) {
            CloseFeeder(&feeder, "ThreadRecv: closes the socket due POLLHUP (client disconnected)");
        } else if (rc > 0) {
            CloseFeeder(&feeder, "ThreadRecv: closes the socket due POLLERR");
        }
    }
    closeTheSock(feeder);
    closeTheSock(listening);
    RingClear();
    delete[] RecvBuff;
    RecvBuff = nullptr;
    BuffSize = 0;
    VLOG(3, "ThreadRecv: exit");
}
