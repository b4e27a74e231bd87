#include "TransDecoder/Receive/Transport.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "Common/SysClock.h"
#include "Common/SysMisc.h"
#include "Crypto/StreamCrypto.h"
#include "Modules/FrontPanel/Lcd.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/FecRepair.h"
#include "TransDecoder/Receive/FileSource.h"
#include "TransDecoder/Receive/FrameAssembler.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/PathStats.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvFramePool.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/StreamFile.h"

#define TSPTLOG(level, ...) LogPrint(level, LogTimer(), "TSPT", __VA_ARGS__)

namespace {

constexpr size_t kThreadStack = 128 * 1024;
constexpr int kThreadPriority = 10;
constexpr int kSpareFrames = 3;
constexpr int kMaxExtraFrames = 1000;

FILE* PlayFile = nullptr;  // kept over a restart until its end is reached
HANDLE CombineThread = nullptr;
HANDLE PlayThread = nullptr;
bool FecTablesMade = false;
bool Opened = false;
bool NetConsumer = false;  // the receive stack is registered with the network input

// Opens the file to play and checks its header; null (with the reason logged and shown) when it
// cannot be played.
FILE* OpenPlayFile(const char* name)
{
    FILE* f = FS_fopen(name, "rb");
    if (!f) {
        TSPTLOG(5, "Cannot open file %s !", name);
        LCD_PRINT_2("Cannot open file...");
        LCD_PRINT_2("%s", name);
        return nullptr;
    }
    uint8_t h[kStreamFileHeader] = {};
    size_t got = FS_fread(h, 1, sizeof h, f);
    const unsigned width = RdLe16(h + 8), height = RdLe16(h + 10);
    if (got < sizeof h) {
        TSPTLOG(5, "File header read error, size = %i", int(got));
    } else {
        TSPTLOG(3, "File MAGIC: %hhX-%hhX-%hhX-%hhX  TEXT: %c%c%c%c", h[0], h[1], h[2], h[3], isprint(h[0]) ? h[0] : '.',
                isprint(h[1]) ? h[1] : '.', isprint(h[2]) ? h[2] : '.', isprint(h[3]) ? h[3] : '.');
        TSPTLOG(3, "File VER  : %hhX-%hhX-%hhX-%hhX  ver.%0o", h[4], h[5], h[6], h[7], unsigned(RdLe32(h + 4)));
        TSPTLOG(3, "File DIM  : %hhX-%hhX-%hhX-%hhX  is %ux%u", h[8], h[9], h[10], h[11], width, height);
    }
    if (got < sizeof h || memcmp(h, kStreamFileMagic, 4) != 0 || !width || !height || width > kStreamFileMaxWidth ||
        height > kStreamFileMaxHeight) {
        FS_fclose(f);
        TSPTLOG(4, "Unsupported file format");
        LCD_PRINT_2("Unsupported file");
        LCD_PRINT_2("%s", name);
        return nullptr;
    }
    return f;
}

// Waits for a thread of the transport, asking it again to quit after every 10 ms.
void StopThread(HANDLE& thread, const char* kick)
{
    if (!thread)
        return;
    while (WaitForSingleObject(thread, 10) == WAIT_TIMEOUT) {
        TSPTLOG(3, "%s", kick);
        TransportQuit = true;
    }
    CloseHandle(thread);
    thread = nullptr;
}

HANDLE StartThread(LPTHREAD_START_ROUTINE body, void* argument, const char* name)
{
    HANDLE h = CreateThreadD(nullptr, kThreadStack, body, argument, 0, nullptr, name);
    if (h)
        SetThreadPriority(h, kThreadPriority);
    else
        TSPTLOG(5, "Cannot start thread %s", name);
    return h;
}

}  // namespace

void TransportIdleWait()
{
    if (PlayFile && TransportType == kTransportFile && FS_idle(PlayFile) != 0)
        return;
    if (SystemTimerEvent)
        WaitForSingleObject(SystemTimerEvent, 1);
    else
        usleep(1000);
}

int Transport_Init()
{
    const uint32_t start = timeGetTime();
    if (!FecTablesMade) {
        FEC_Transport_Init();
        FecTablesMade = true;
    }
    CRYPTO_Init(nullptr);
    {
        PosixLock lock(RecvCS);
        Stream.crypt.Reset();
    }
    ResetStatData();
    TransportQuit = false;
    TransportType = 0;
    if (!PlayFile) {
        TSPTLOG(3, "Init Transport..ID=%d", NetworkTransport);
        EndOfVideoFile = false;
        if (TransportFile[0]) {
            TSPTLOG(6, "Init Transport..File read %s", TransportFile);
            PlayFile = OpenPlayFile(TransportFile);
            if (PlayFile) {
                IP_Stop();
            } else {
                {
                    PosixLock lock(ParamsMux);
                    TransportFile[0] = 0;
                }
                if (SystemEndOfFile)
                    SetEvent(SystemEndOfFile);
                if (FilePlayAndExit) {
                    AppNeedExit("END OF FILE");
                    return 0;
                }
            }
        }
        if (!PlayFile && NetworkTransport == 0) {
            TSPTLOG(3, "Init Transport..IP");
            if (!IP_Start(IpParams)) {
                TSPTLOG(5, "Cannot initialize IP stack");
                LCD_PRINT_2("Can't initialize");
                LCD_PRINT_2("network");
                return 0;
            }
        }
    }
    TransportType = PlayFile ? kTransportFile : NetworkTransport;
    RecvFramesOpen(std::clamp(DefSection->GetInt("VideoMaxFramesInBuffer", 0), 0, kMaxExtraFrames) + kSpareFrames);
    DropStream();
    Opened = true;
    if (!RecvOnlyMode)
        CombineThread = StartThread(CheckFrameStackThread, nullptr, "NET CombineFrame");
    if (PlayFile)
        PlayThread = StartThread(FilePlayThread, PlayFile, "File Play");
    else if (NetworkTransport == 0) {
        IP_RegisterCallback(&NetStackRecv, RecvOnlyMode != 0);
        NetConsumer = true;
    }
    TSPTLOG(3, "Transport init time=%dms, type %i", int(timeGetTime() - start), TransportType.load());
    return 1;
}

void Transport_Close()
{
    // the network transport has type 0 too: what was opened is known by its own flag
    if (!Opened)
        return;
    TSPTLOG(3, "%s....", "Transport_Close");
    {
        PosixLock lock(RecvCS);
        if (TransportQuit) {
            TSPTLOG(3, "%s early exit....", "Transport_Close");
            return;
        }
        TransportQuit = true;
    }
    if (NetConsumer) {
        IP_RegisterCallback(nullptr, false);
        NetConsumer = false;
    }
    TSPTLOG(3, "Terminating CheckStack thread...");
    StopThread(CombineThread, "Kick CheckStack");
    TSPTLOG(3, "Terminating ReceiveThread...");
    StopThread(PlayThread, "Kick FilePlay thread");
    // a restart during playback goes on with the same file
    if (PlayFile && EndOfVideoFile) {
        FS_fclose(PlayFile);
        PlayFile = nullptr;
    }
    TransportType = 0;
    Opened = false;
    TSPTLOG(3, "Freeing memory...");
    {
        PosixLock lock(RecvCS);
        PacketQue.FreeSlots();
        BytesInPacketBuffer = 0;
    }
    RecvFramesClose();
    TSPTLOG(3, "Freeing done");
    FileStoreClose();
}
