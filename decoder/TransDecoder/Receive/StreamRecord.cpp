// Recording of the received stream into ".zolt3" files: one record per packet, written through a
// buffer that goes to the file when it fills, every second and when the file closes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/StreamFile.h"

int StoreFD = -1;

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
constexpr uint32_t kFlushEveryMs = 1000;
constexpr int kMaxSuffix = 1000;
// the recording can hold the plaintext of an encrypted stream
constexpr mode_t kFileMode = 0640;

uint8_t Buffer[kBufferBytes];
size_t Buffered = 0;
uint64_t Written = 0;  // bytes of whole records in the file
uint32_t LastFlush = 0;
CLogLimiter OpenFailLimit;
CLogLimiter WriteFailLimit;

// Creates the file exclusively under the time's name, or with "-2", "-3"... when it is taken.
int CreateFile(const char* folder, char* path, size_t size)
{
    const time_t t = time(nullptr);
    tm local;
    localtime_r(&t, &local);
    const char* slash = folder[0] && folder[strlen(folder) - 1] != '/' ? "/" : "";
    char base[1100];
    slprintf(base, "%s%s%02d%02d%02d-%02d.%02d.%02d", folder, slash, local.tm_year % 100, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    for (int n = 1; n <= kMaxSuffix; n++) {
        if (n == 1)
            slprintf(path, size, "%s.zolt3", base);
        else
            slprintf(path, size, "%s-%d.zolt3", base, n);
        int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

// Writes the buffer; on a failure the file is cut back to its last whole record.
void Flush()
{
    LastFlush = CoarseMsec();
    if (StoreFD < 0 || !Buffered)
        return;
    size_t done = 0;
    while (done < Buffered) {
        ssize_t n = write(StoreFD, Buffer + done, Buffered - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int err = n < 0 ? errno : ENOSPC;
            if (WriteFailLimit.Allow(nullptr))
                LogPrint(4, LogTimer(), "NETS", "can't write file err %i - %s", err, strerror(err));
            if (ftruncate(StoreFD, off_t(Written)) != 0 || lseek(StoreFD, off_t(Written), SEEK_SET) < 0)
                LogPrint(4, LogTimer(), "NETS", "can't cut file back err %i - %s", errno, strerror(errno));
            Buffered = 0;
            return;
        }
        done += size_t(n);
    }
    Written += Buffered;
    Buffered = 0;
}

// A record goes into the buffer whole, so that the file only ever ends after a whole one.
void Append(const uint8_t* head, size_t headLength, const void* data, size_t length)
{
    if (Buffered + headLength + length > kBufferBytes)
        Flush();
    memcpy(Buffer + Buffered, head, headLength);
    if (length)
        memcpy(Buffer + Buffered + headLength, data, length);
    Buffered += headLength + length;
}

}  // namespace

void FileStoreOpen()
{
    PosixLock lock(RecvCS);
    if (!EnableSave2File || StoreFD >= 0 || Stream.streamId < 0)
        return;
    char path[1200];
    const int fd = CreateFile(Save2FilePath, path, sizeof path);
    if (fd < 0) {
        // tried again at every packet
        const int err = errno;
        if (OpenFailLimit.Allow(nullptr)) {
            LogPrint(6, LogTimer(), "NETS", "Open file %s", path);
            LogPrint(4, LogTimer(), "NETS", "can't open file err %i - %s", err, strerror(err));
        }
        return;
    }
    LogPrint(6, LogTimer(), "NETS", "Open file %s", path);
    StoreFD = fd;
    Buffered = 0;
    Written = 0;
    uint8_t h[kStreamFileHeader];
    memcpy(h, kStreamFileMagic, 4);
    WrLe32(h + 4, kStreamFileVersion);
    WrLe16(h + 8, uint16_t(Stream.info.streamFmt.width));
    WrLe16(h + 10, uint16_t(Stream.info.streamFmt.height));
    Append(h, sizeof h, nullptr, 0);
    Flush();
}

void FileStorePacket(const void* packet, size_t length)
{
    if (!packet || length < QM_RTP::kSize || length > kStreamRecordMax) {
        LOG_LIMITED(4, "NETS", "Packet of %zu bytes not recorded", length);
        return;
    }
    PosixLock lock(RecvCS);
    if (StoreFD < 0) {
        FileStoreOpen();
        if (StoreFD < 0)
            return;
    }
    uint8_t head[kStreamRecordHead];
    head[0] = kStreamRecordMark;
    WrLe32(head + 1, uint32_t(length));
    Append(head, sizeof head, packet, length);
    if (CoarseMsec() - LastFlush >= kFlushEveryMs)
        Flush();
}

void FileStoreClose()
{
    PosixLock lock(RecvCS);
    if (StoreFD < 0)
        return;
    Flush();
    close(StoreFD);
    StoreFD = -1;
}
