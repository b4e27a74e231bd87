// The "File Play" thread: the records of a recorded stream file go into the receive stack as
// fast as it takes them; damaged records are skipped by looking for the next record mark.
#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Receive/FileSource.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/StreamFile.h"
#include "TransDecoder/Receive/Transport.h"

#define NETLOG(level, ...) LogPrint(level, LogTimer(), "NETS", __VA_ARGS__)

std::atomic<bool> EndOfVideoFile{false};

namespace {

// A long run of bytes without a record mark is read a byte at a time: the quit flag is looked at
// after every so many.
constexpr unsigned kScanQuitCheck = 4096;

// The receive buffer is full: a rebuffer in progress ends, as no more can come.
void BufferFull()
{
    PosixLock lock(RecvCS);
    if (NetwInRebuffer()) {
        NETLOG(3, "Max number of packets reached! do not rebuffer!");
        NeedRebuffer = 1;
    }
}

}  // namespace

bool CStreamFileReader::Read(void* out, size_t n, EResult* stop)
{
    if (FS_fread(out, 1, n, file_) == n)
        return true;
    *stop = !FS_feof(file_) && quit_ && quit_->load() ? kStopped : kEnd;
    return false;
}

CStreamFileReader::EResult CStreamFileReader::Next(uint8_t* packet, uint32_t* length)
{
    EResult stop = kEnd;
    unsigned skipped = 0;
    for (;;) {
        uint8_t mark;
        if (!Read(&mark, 1, &stop))
            return stop;
        if (mark != kStreamRecordMark) {
            if (++skipped % kScanQuitCheck == 0 && quit_ && quit_->load())
                return kStopped;
            continue;
        }
        uint8_t field[4];
        if (!Read(field, sizeof field, &stop))
            return stop;
        const uint32_t n = RdLe32(field);
        if (n < 1 || n > kStreamRecordMax) {
            if (!rejected_)
                NETLOG(4, "Bad packet in file, len=%d", int(n));
            rejected_ = true;
            continue;
        }
        if (rejected_)
            NETLOG(4, "recovered, packet size=%d", int(n));
        else if (skipped)
            LOG_LIMITED(4, "NETS", "%u bytes without a record mark skipped", skipped);
        rejected_ = false;
        skipped = 0;
        if (!Read(packet, n, &stop)) {
            if (stop == kEnd)
                NETLOG(5, "File read error, expected packet size=%d", int(n));
            return stop;
        }
        *length = n;
        return kRecord;
    }
}

uint32_t FilePlayThread(void* arg)
{
    FILE* file = static_cast<FILE*>(arg);
    FS_SetCancel(file, &TransportQuit);
    CStreamFileReader reader(file, &TransportQuit);
    uint8_t packet[kStreamRecordMax];
    bool ended = false;
    while (!TransportQuit.load() && EmergencyExit.load() == 0) {
        if (NetThreadedPackets() >= kFilePlayMaxHeld) {
            BufferFull();
            TransportIdleWait();
            continue;
        }
        uint32_t length = 0;
        const CStreamFileReader::EResult r = reader.Next(packet, &length);
        if (r == CStreamFileReader::kRecord) {
            NetstackCallback(packet, length, nullptr);
            continue;
        }
        ended = r == CStreamFileReader::kEnd;
        break;
    }
    FS_SetCancel(file, nullptr);
    if (ended) {
        EndOfVideoFile = true;
        NETLOG(3, "END OF FILE, exit %s", "FilePlayThread");
    }
    return 0;
}
