/*
 * Runs the sending side of a local socket link to an audio device and paces it by the host clock.
 * Connecting also reads the device's format, which sizes the buffers and selects the conversion in
 * SendSamples. samplePoint_ is the feed's position in frames from the clock start; its distance
 * from the play time is the fill level that DevWaitSync waits on and DevPlayback tops up. A failed
 * send marks the link broken, and DevWaitSync later reconnects or rebuilds the send buffer, so
 * neither happens inside DevPlayback.
 */
#include "Drivers/AHalAudio.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>

#include "AudioLinkHeader.h"
#include "AudioLinkPaths.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/SysClock.h"
#include "Common/SysFiles.h"
#include "Drivers/AHalClock.h"
#include "Drivers/AHalVideo.h"

namespace {
constexpr const char* kTag = "AHAL";
constexpr double kReconnectSeconds = 0.5;
// Connect waits this long for the device's record to become readable, not just for the connection.
constexpr int kConnectWaitMs = 10;
constexpr int kRecordWaitMs = 20;
constexpr int kSendTimeoutMs = 100;
constexpr int kMaxRate = 192000;  // highest stream rate; keeps a record within the device's limit

// A device that is absent or stalled repeats its connect and send failures every 0.5 s.
#define AHAL_LIMITED(level, ...)                                         \
    do {                                                                 \
        static CLogLimiter limiter_(5000);                               \
        unsigned held_ = 0;                                              \
        if (limiter_.Allow(&held_))                                      \
            LogPrint((level), LogTimer(), kTag, __VA_ARGS__);            \
    } while (0)

double MonoSeconds() { return double(UTicks()) * 1e-6; }
}  // namespace

bool AHalFeedPathUsable()
{
    return (GetAccessTo(AudioLinkPath(kAudioLinkFeedName).c_str()) & 6) == 6;
}

// Leaves out untouched on failure. A channel count above 32 passes here and is held down later by
// AHalFeedChannels.
bool AHalReadDeviceRecord(const uint8_t* record, AHalDeviceFormat* out)
{
    const AudioLinkHeader h = AudioLinkUnpack(record);
    // Negative or absurd values would size the buffers: only formats the feed can carry pass.
    if (h.sampleRate < 1 || h.sampleRate > kMaxRate || h.channels < 1 || h.sampleFormat < 0 || h.sampleFormat > 3)
        return false;
    *out = AHalDeviceFormat{h.sampleRate, h.channels, h.sampleFormat};
    return true;
}

int AHalFeedChannels(int deviceChannels, int streamChannels)
{
    // A stereo stream on a 16-channel device gives 2; a count of 0 on either side gives 1.
    return std::clamp(std::min(deviceChannels, streamChannels), 1, int(kAudioLinkMaxChannels));
}

size_t AHalRecordBytes(int frames, int channels, int format)
{
    const size_t sample = AudioLinkSampleSize(format);
    // Negative counts act as 0 and leave just the header; 960 frames of 16 channels in int32 make
    // 32 + 960 * 16 * 4 = 61472 bytes.
    return sample ? kAudioLinkHeaderSize + size_t(std::max(frames, 0)) * size_t(std::max(channels, 0)) * sample : 0;
}

CAHalAudio::CAHalAudio(CMachTime* clock) : clock_(clock ? clock : new CMachTime), ownClock_(!clock) {}

CAHalAudio::~CAHalAudio()
{
    // The output is closed while the clock still exists, because the play time is read from it.
    CloseOutput();
    CAHalVideo::Unbind(this);
    if (ownClock_)
        delete clock_;
}

bool CAHalAudio::Connect()
{
    const std::string path = AudioLinkPath(kAudioLinkFeedName);
    sockaddr_un addr{};
    // Refusing an equal size as well keeps at least one zero byte after the path.
    if (path.size() >= sizeof addr.sun_path) {
        AHAL_LIMITED(5, "Socket path too long: %s", path.c_str());
        return false;
    }
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        AHAL_LIMITED(5, "Socket create error: %s", strerror(errno));
        return false;
    }
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.data(), path.size());
    const int flags = fcntl(fd, F_GETFL);
    // Non-blocking for the connect, so a device that does not accept cannot stall the caller. The
    // flags are put back before any send, since a send time-out has no effect on a non-blocking
    // socket.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), socklen_t(offsetof(sockaddr_un, sun_path) + path.size())) != 0) {
        AHAL_LIMITED(5, "Socket connect error: %s", strerror(errno));
        close(fd);
        return false;
    }
    LogPrint(3, LogTimer(), kTag, "Connection is OK, await config data");
    // The device speaks first: readable means that its record has arrived or the link has closed,
    // and CheckConnect tells the two apart.
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, kConnectWaitMs);
    int err = 0;
    socklen_t len = sizeof err;
    if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) {
        LogPrint(3, LogTimer(), kTag, "Socket connected success");
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        sock_ = fd;
        return CheckConnect();
    }
    AHAL_LIMITED(5, "No config data, select error: %s", ready < 0 ? strerror(errno) : err ? strerror(err) : "time-out");
    close(fd);
    return false;
}

bool CAHalAudio::CheckConnect()
{
    LogPrint(3, LogTimer(), kTag, "Try to recv configuration data");
    uint8_t record[kAudioLinkHeaderSize];
    pollfd p{sock_, POLLIN, 0};
    // Below, revents must be POLLIN alone, so a device that has already hung up is turned away
    // even if its record could still be read.
    const int ready = poll(&p, 1, kRecordWaitMs);
    // One recv that does not wait: a record cut short is as bad as none.
    const ssize_t got = ready == 1 && p.revents == POLLIN ? recv(sock_, record, sizeof record, MSG_DONTWAIT) : -1;
    if (got != ssize_t(sizeof record)) {
        AHAL_LIMITED(5, "Socket recv error: %s",
                     got >= 0 ? "short record" : ready == 1 ? "link closed" : ready == 0 ? "time-out" : strerror(errno));
        CloseSocket();
        return false;
    }
    AHalDeviceFormat f;
    if (!AHalReadDeviceRecord(record, &f)) {
        AHAL_LIMITED(5, "Incorrect sound setup from DRV!");
        CloseSocket();
        return false;
    }
    // A new sample format or channel count changes the record size; the flag makes DevWaitSync
    // rebuild the send buffer.
    if (f.rate != dev_.rate || f.channels != dev_.channels || f.format != dev_.format)
        reconfigure_ = true;
    {
        PosixLock lock(&lock_.mx);  // the decoder thread reads the channels on a format switch
        dev_ = f;
    }
    broken_ = false;
    LogPrint(3, LogTimer(), kTag, "Sound setup from DRV  %ix%iHz", f.channels, f.rate);
    ConfigureSocket();
    return true;
}

void CAHalAudio::ConfigureSocket()
{
    // The time-out goes into the microseconds field, which must stay below one million, so
    // kSendTimeoutMs must stay below 1000.
    timeval tv{0, kSendTimeoutMs * 1000};
    if (setsockopt(sock_, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) != 0)
        LogPrint(5, LogTimer(), kTag, "Socket set timeout err %i %s", errno, strerror(errno));
}

void CAHalAudio::CloseSocket()
{
    // The exchange hands the descriptor to just one caller, so it cannot be closed twice.
    const int fd = sock_.exchange(-1);
    if (fd >= 0) {
        shutdown(fd, SHUT_RDWR);
        close(fd);
    }
    broken_ = true;
}

bool CAHalAudio::ReallocSendBuff()
{
    // Room for two chunks, the most frames DevPlayback asks for in one go.
    sendBuf_.assign(AHalRecordBytes(2 * chunkFrames_, devChannels_, dev_.format), 0);
    return !sendBuf_.empty();
}

int CAHalAudio::DevOpen(CProfSect*, int rate, int channels, int)
{
    if (!AHalFeedPathUsable())
        return -1;
    lastConnect_ = MonoSeconds();
    // The result is not checked: without a link the output opens with the values in dev_, at first
    // 48000 Hz and 16 channels, and DevWaitSync goes on trying to connect.
    Connect();
    LogPrint(3, LogTimer(), kTag, "Request for %ix%i output", channels, rate);
    devRate_ = dev_.rate;
    devChannels_ = AHalFeedChannels(dev_.channels, channels);
    devBytes_ = 2;  // the engine hands out 16-bit samples
    // 48000 Hz gives 480 frames a chunk; the lower bound keeps a very low rate from giving a chunk
    // of 0 frames.
    chunkFrames_ = std::max(int(devRate_ * kChunkSeconds), 1);
    minFrames_ = 2 * chunkFrames_;
    // Sized for the largest channel count, so Reconfigure can change the channels without touching
    // it.
    sampleBuf_.assign(size_t(2 * chunkFrames_) * kAudioLinkMaxChannels, 0);
    ReallocSendBuff();
    LogPrint(3, LogTimer(), kTag, "Prepared for %ix%i output", devChannels_, devRate_);
    return 0;
}

uint64_t CAHalAudio::PresentPoint() { return uint64_t(devRate_ * DevPlayTime()); }

void CAHalAudio::DevStart()
{
    turns_ = 0;
    // The clock must run before the position is taken: starting at the present play time makes the
    // fill level begin near 0.
    clock_->StartOnce();
    samplePoint_ = PresentPoint();
    LogPrint(3, LogTimer(), kTag, "Starting sample point %zu", size_t(samplePoint_));
    LogPrint(3, LogTimer(), kTag, "TailTime %.3f PlayTime %.3f PlayBuff %i", DevTailTime(), DevPlayTime(),
             DevFramesInBuffer());
}

void CAHalAudio::DevStop()
{
    CloseSocket();
    sendBuf_.clear();
    sendBuf_.shrink_to_fit();
    // The send buffer is gone, so a restart has to rebuild it; until then SendSamples returns at
    // its size check.
    reconfigure_ = true;
}

int CAHalAudio::DevClose()
{
    DevStop();
    sampleBuf_.clear();
    sampleBuf_.shrink_to_fit();
    return 0;
}

void CAHalAudio::Reconnect()
{
    // Stamped before the attempt, so failed ones count toward the 0.5 s spacing as well.
    lastConnect_ = MonoSeconds();
    CloseSocket();
    AHAL_LIMITED(3, "Try to reconnect");
    if (Connect()) {
        LogPrint(3, LogTimer(), kTag, "New connection established");
        // The samples of the gap are not sent: the feed goes on from the present.
        samplePoint_ = PresentPoint();
    } else {
        CloseSocket();
    }
}

void CAHalAudio::Reconfigure()
{
    PosixLock lock(&lock_.mx);
    // Cleared before the channels are worked out, so a request made during the rebuild is kept for
    // the next turn.
    reconfigure_ = false;
    const int channels = AHalFeedChannels(dev_.channels, streamChannels_);
    const bool changed = channels != devChannels_;
    devChannels_ = channels;
    ReallocSendBuff();
    if (changed)
        PoolRealloc();
}

void CAHalAudio::DevWaitSync()
{
    if (broken_ && MonoSeconds() - lastConnect_ > kReconnectSeconds)
        Reconnect();
    if (reconfigure_)
        Reconfigure();
    while (!stop_) {
        const int held = DevFramesInBuffer();
        // With 480-frame chunks and samples queued this returns below 480 held frames; with an
        // empty queue it waits until below 240, which gives late samples time to arrive.
        if (held < chunkFrames_ && (QueuedFrames() > 0 || held < chunkFrames_ / 2))
            return;
        Sleep(2);
    }
}

void CAHalAudio::DevPlayback()
{
    if (sampleBuf_.empty())
        return;
    int16_t* buf = sampleBuf_.data();
    const int most = 2 * chunkFrames_;
    int held = DevFramesInBuffer();
    if (held < 0) {
        // The feed fell behind the host clock (a late turn): a record stamped in the past would be
        // placed where the device reads it one ring later. Go on from the present instead.
        const uint64_t now = PresentPoint();
        // With samplePoint_ at 48000 and the present at 48480, 480 frames count as skipped and the
        // feed goes on at 48480.
        skipped_ += now - samplePoint_;
        AHAL_LIMITED(4, "Feed %ifr behind the host clock: skipped to the present", -held);
        samplePoint_ = now;
        held = 0;
    }
    int sent = 0;
    if (held < chunkFrames_) {
        // Taken before samplePoint_ moves, so the stamp is the time of the record's first frame.
        // With 200 of 480 frames held, the call below asks for 280.
        const double t = DevTailTime();
        const int n = GetChunk(buf, std::min(chunkFrames_ - held, most), most, t);
        // Stays outside the link test: otherwise a lost link would freeze the tail time and later
        // turns would count as behind the clock.
        samplePoint_ += uint64_t(std::max(n, 0));
        if (n > 0 && LinkUp()) {
            SendSamples(t + clock_->startTime, buf, n);
            sent += n;
        }
    }
    // Sends what is already queued ahead of its time; a failed send makes LinkUp false and ends
    // the loop.
    while (LinkUp() && QueuedFrames() > 0 && DevFramesInBuffer() <= kMaxAheadFrames) {
        const double t = DevTailTime();
        const int n = GetSamples(buf, 0, most, t);
        if (n < 1)
            break;
        samplePoint_ += uint64_t(n);
        SendSamples(t + clock_->startTime, buf, n);
        sent += n;
    }
    if (turns_++ % 50 == 0)
        LogPrint(3, LogTimer(), kTag, "Sent %ifr had %ifr of %ufr %.0fHz ready %i", sent, held, unsigned(chunkFrames_),
                 EffectiveSR(), QueuedFrames());
}

void CAHalAudio::SendSamples(double time, const int16_t* samples, int frames)
{
    const size_t bytes = AHalRecordBytes(frames, devChannels_, dev_.format);
    // Drops a record larger than the buffer, as can happen after a device format change that
    // Reconfigure has not handled yet.
    if (!bytes || bytes > sendBuf_.size())
        return;
    uint8_t* body = sendBuf_.data() + kAudioLinkHeaderSize;
    const int count = frames * devChannels_;
    switch (dev_.format) {
    case kAudioLinkInt16: memcpy(body, samples, size_t(count) * 2); break;
    case kAudioLinkInt32: AudioInt16toInt32(reinterpret_cast<int32_t*>(body), samples, count); break;
    case kAudioLinkFloat32: AudioInt16toFloat32(reinterpret_cast<float*>(body), samples, count); break;
    default: AudioInt16toFloat64(reinterpret_cast<double*>(body), samples, count); break;
    }
    AudioLinkHeader h;
    // The callers have added the clock's start time, so this is host clock time; 1.5 s is stored
    // as 1500000000.
    h.timeNs = uint64_t(time * 1e9);
    h.sampleRate = devRate_;
    h.channels = devChannels_;
    h.sampleFormat = dev_.format;
    h.frameCount = frames;
    AudioLinkPack(h, sendBuf_.data());
    // A short send (the 100 ms time-out of a device that stopped reading) breaks the link; the
    // record is not sent again and the reconnect starts a clean stream.
    const ssize_t r = send(sock_, sendBuf_.data(), bytes, MSG_NOSIGNAL);
    // MSG_NOSIGNAL makes a closed link come back here as an error instead of raising SIGPIPE,
    // which by default ends the process.
    if (r != ssize_t(bytes)) {
        broken_ = true;
        AHAL_LIMITED(4, "Record send failed (%zi of %zu bytes): %s", r, bytes, r < 0 ? strerror(errno) : "time-out");
    }
}

int CAHalAudio::DevSwitchRate(int, int channels, int)
{
    // Only the fed channel count matters: going from 2 to 6 stream channels on a stereo device
    // changes nothing. The rebuild itself is left to DevWaitSync.
    if (AHalFeedChannels(dev_.channels, channels) != devChannels_)
        reconfigure_ = true;
    return 0;
}

// Negative when the feed is behind the clock, which DevPlayback tests for: a tail of 1.00 s
// against a play time of 1.01 s gives -480 at 48 kHz.
int CAHalAudio::DevFramesInBuffer() { return int(devRate_ * (DevTailTime() - DevPlayTime())); }

double CAHalAudio::DevTailTime() { return double(samplePoint_) / devRate_; }

// Stands at 0 until the clock has started, so PresentPoint is 0 until then too.
double CAHalAudio::DevPlayTime() { return clock_->startTime > 0 ? clock_->Now() - clock_->startTime : 0; }

AudioFmt CAHalAudio::GetFormat()
{
    PosixLock lock(&lock_.mx);  // the channels change with a reconfiguration
    AudioFmt f;
    f.rate = uint32_t(devRate_);
    f.channels = uint8_t(devChannels_);
    f.bits = 16;
    f.codec = CODEC_PCM;
    return f;
}
