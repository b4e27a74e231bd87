/*
 * Runs a loop that wakes once a second until it is told to stop, and on each pass reads state that
 * the receiver, decoder and outputs keep up to date. It prints that state as log lines and
 * front-panel hints, and compares the local address, banner texts and video device with what it
 * knew before, asking for a restart when the device calls for one. Console input is polled in the
 * same pass and walked byte by byte as commands, which act on the outputs, the sync state or the
 * process. Two atomic flags carry the console's state from one pass to the next.
 */
#include "TransDecoder/Decode/Observer.h"

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Common/SysClock.h"
#include "Common/SysMisc.h"
#include "Common/Version.h"
#include "Modules/FrontPanel/Lcd.h"
#include "Services/CpuControl.h"
#include "TransDecoder/Audio/AudioOutput.h"
#include "TransDecoder/Base/AllowedIp.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/DecoderThreads.h"
#include "TransDecoder/Decode/Latency.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Output/Banners.h"
#include "TransDecoder/Output/DefaultHdr.h"
#include "TransDecoder/Output/OutputFormat.h"
#include "TransDecoder/Output/OutputHooks.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/TzwSync.h"

namespace {
constexpr const char* kTag = "OBSERVER";
constexpr size_t kKeyLine = 31;

std::atomic<bool> PerCoreLines{false};
// Set when a read of standard input returns nothing or fails, and not cleared here, so a closed
// console is not polled again.
std::atomic<bool> InputEnded{false};

// Gives 0 when there is no output or no rate yet, so a caller has to test the result before
// dividing by it.
double OutputFps()
{
    const int rate = VideoOut ? VideoOut->StreamFormat().rate : 0;
    if (rate <= 0)
        return 0;
    // The rate is in thousandths. Whole rates divide directly; the others are rounded up to the
    // next whole rate and divided by 1.001, so 59940 becomes 60 / 1.001 = 59.94006 rather than the
    // truncated 59.94.
    return rate % 1000 == 0 ? rate / 1000.0 : ((rate + 999) / 1000) / 1.001;
}

// The preview module keeps the frame to save; without it there is none (-100).
void SaveFrame()
{
    LogPrint(6, LogTimer(), kTag, "Save file");
    const int err = Monitor().previewSave ? Monitor().previewSave("tmp.png") : -100;
    LogPrint(6, LogTimer(), kTag, "Err = %i", err);
}

void FrontPanelHints()
{
    uint32_t last = 0;
    {
        PosixLock lock(RecvCS);
        last = Stream.lastPacketArrival;
    }
    // An arrival time of 0 counts as no packet so far. A stream is quiet after more than 1000 ms
    // without a packet, and file transport gets no hint since it has no network to wait for.
    const bool quiet = Stream.streamId < 0 || last == 0 || timeGetTime() - last > 1000;
    if (!quiet || TransportType == kTransportFile)
        return;
    LCD_PRINT_2("NO INCOMING DATA");
    if (IpParams.mode == IpModeMulticast)
        LCD_PRINT_2("IP-M %s", IpParams.multicastIP);
    else
        LCD_PRINT_2("IP %s", PC_IP);
}

void StatusLines()
{
    // Copied once so that the unit and the number come from the same value: 1000 prints as 1000fr,
    // 2500 as 2Kfr.
    const unsigned audioFrames = Latency.audioFrames;
    const bool kilo = audioFrames > 1000;
    LogPrint(3, LogTimer(), kTag,
             "CLOCK:   |V=%4.1f (%ifr) A=%4.1f (%i%s)| LATENCY: Overall=%2.3f JIT=%d NET=%d DEC=%d(%d..%d limit=%d) "
             "OUT=%d | %s",
             Latency.videoPlayTime.load(), int(Latency.framesInPlay), Latency.audioPlayTime.load(),
             int(kilo ? audioFrames / 1000 : audioFrames), kilo ? "Kfr" : "fr", Latency.reportedLatency / 1000.0,
             int(Latency.totalLatency) - int(Latency.networkLatency), int(Latency.networkLatency),
             int(Latency.dataLatency), int(Latency.dataLongMin), int(Latency.dataLongMax), int(Latency.bigWindowEnd),
             int(Latency.playLatency), TzwSync.tzwMode ? "MSYNC" : "ALONE");
    LogPrint(3, LogTimer(), kTag,
             "v.%i.%s CPU#%i F%i/S%i Term[%i] Speed[%u%%/%u%%] Load[%i%%/%i%%] DEC#%i LIV#%i VDrift %.3fs outFps %.4f",
             int(GetVersionMinor()), GetVersionIdx(), int(CPU_GetCpuAmt()), int(CPU_GetFastCpuAmt()),
             int(CPU_GetSlowCpuAmt()), int(CPU_GetTemperatureMax()), unsigned(CPU_GetCpuSpeedCurrent()),
             unsigned(CPU_GetCpuSpeedAverage()), int(CPU_GetAveLoad() * 100), int(CPU_GetMaxLoad() * 100), int(DbgDEC),
             int(DbgLIV), DbgVDrift.load(), DbgOutFps.load());
    const int64_t shown = VideoOut ? VideoOut->ShownCount() : 0;
    const int64_t repeated = VideoOut ? VideoOut->RepeatCount() : 0;
    LogPrint(3, LogTimer(), kTag, "FRAMES: received %llu decoded %llu shown %lld dropped %llu repeated %lld refused %llu",
             (unsigned long long)DecCounts.received, (unsigned long long)DecCounts.decoded, (long long)shown,
             (unsigned long long)DecCounts.dropped, (long long)repeated, (unsigned long long)DecCounts.refused);
    if (!PerCoreLines)
        return;
    char load[256] = "LoadPerCore", cores[256] = "Cores";
    // Both lines grow in step, each entry written at the current end of its text with the full
    // buffer size given as the bound.
    for (unsigned p = 0; p < CPU_GetCpuAmt(); ++p) {
        splprintf(load, sizeof load, strlen(load), " [%i]", int(CPU_GetCpuLoad(int(p)) * 100));
        splprintf(cores, sizeof cores, strlen(cores), " [%u->%i]", p, CPU_GetPhysicalCore(int(p)));
    }
    LogPrint(3, LogTimer(), kTag, "%s", load);
    LogPrint(3, LogTimer(), kTag, "%s", cores);
}

void WatchAddress()
{
    IP_UpdateConnectionState();
    char ip[16];
    GetAllowedIntIP(0, ip);
    // The new address replaces the old one right after the log line, so one change is reported
    // once and the front-panel hint shows the new address from the next pass.
    if (strcmp(ip, PC_IP) != 0) {
        LogPrint(6, LogTimer(), kTag, "Base IP address changed %s -> %s", PC_IP, ip);
        sstrcpy(PC_IP, ip);
    }
    if (UpdateBannerText())
        UpdateBanner = 1;
}

void WatchDevice()
{
    char driver[64];
    DefSection->GetStr("OutputDriver", driver, "AUTO");
    // An empty setting counts as AUTO. With any other driver name than AUTO or BM the search for a
    // device is skipped, but the reopen check below still applies.
    const bool automatic = driver[0] == 0 || strcasecmp(driver, "AUTO") == 0;
    const bool bm = strcasecmp(driver, "BM") == 0;
    bool (*present)() = DriverHooks().isBmPresent;
    if (CheckVideoOutput && (automatic || bm) && present && present()) {
        // Cleared before the restart is requested, so later passes do not ask again for the same
        // device.
        CheckVideoOutput = false;
        AppNeedRestart("Real Video Output found");
    } else if (VideoOut && VideoOut->IsNeedReopen()) {
        AppNeedRestart("Video device requires restart");
    }
}

void ObserverPass()
{
    FrontPanelHints();
    ObserverKeyboard();
    StatusLines();
    WatchAddress();
    WatchDevice();
    ObserverRefreshHdr();
}

// The number that follows at p (0 when none).
int NumberAt(const char* p, const char* end, bool* any = nullptr)
{
    // Zero-filled and one byte longer than the longest input, so strtol finds a terminator. A
    // minus or a space is accepted only as the first character: "-5" gives -5, while " -5" stops
    // after the space and reports no number.
    char digits[kKeyLine + 1] = {};
    size_t n = 0;
    while (p < end && n < kKeyLine && (isdigit(uint8_t(*p)) || (n == 0 && (*p == '-' || *p == ' '))))
        digits[n++] = *p++;
    char* stop = nullptr;
    const long v = strtol(digits, &stop, 10);
    if (any)
        *any = stop != digits;
    return int(v);
}
}  // namespace

void ObserverRefreshHdr() { SetDefaultHdr(ReadHdrDefaults(OriginFmt)); }

// Single-letter commands q, r and c let the walk go on, so "cq" toggles the core lines and then
// exits. Commands that can take an argument, and s, end the line, so their digits and letters are
// not run as further commands. Unknown bytes are skipped.
void ObserverCommand(const char* line, size_t length)
{
    const char* p = line;
    const char* end = line + std::min(length, kKeyLine);
    while (p < end) {
        // Cursor and function keys arrive as escape, O or [, and a letter. All three bytes are
        // dropped together so that the last one is not taken for a command.
        if (*p == 27 && p + 2 < end && (p[1] == 'O' || p[1] == '[')) {
            p += 3;
            continue;
        }
        const char c = *p;
        const char next = p + 1 < end ? p[1] : 0;
        if (c == 'q') {
            AppNeedExit("User requested exit");
        } else if (c == 'r') {
            AppNeedRestart("user request");
        } else if (c == 'c') {
            // Without a load monitor the flag stays false, whatever its former value.
            PerCoreLines = CPU_HasLoadMonitor() && !PerCoreLines;
        } else if (c == 's') {
            SaveFrame();
            return;
        } else if (c == 'l') {
            if (next == 'v' || next == 'a') {
                const int level = NumberAt(p + 2, end);
                if (next == 'v' && VideoOut)
                    VideoOut->SetLogLevel(level);
                if (next == 'a' && AudioOut)
                    AudioOut->SetVerbosity(level);
            } else if (next == 's') {
                IP_LogSources();
            } else {
                LogThreadList();
            }
            return;
        } else if (c == 'i' && next == 's') {
            bool any = false;
            // The "isr" form is decided by the letter and ignores the number; a bare "is" without
            // digits matches neither branch and changes nothing.
            const int n = NumberAt(p + 2, end, &any);
            if (p + 2 < end && p[2] == 'r') {
                PosixLock lock(TzwSync.mx);
                TzwSync.hold = 1;
                TzwSync.tzwMode = 1;
            } else if (any) {
                const double fps = OutputFps();
                // Frames become milliseconds at the output rate: 12 frames at 25 fps give 480 ms.
                // An unknown rate gives 0 instead of a division by zero.
                const int ms = fps > 0 ? int(std::lround(n * 1000 / fps)) : 0;
                {
                    PosixLock lock(TzwSync.mx);
                    TzwSync.extraDelayMs = uint32_t(ms);
                    TzwSync.tzwMode = 1;
                }
                LogPrint(4, LogTimer(), kTag, "TZW at %ifr -> %ims", n, ms);
            }
            return;
        } else if (c == 'i' && next == 'l') {
            const int n = NumberAt(p + 2, end);
            LogPrint(4, LogTimer(), kTag, "Rewind at %ifr", n);
            if (n && VideoOut)
                VideoOut->Rewind(n);
            // Set even when the count is 0 or no output exists, so a bare "il" still starts a new
            // latency period.
            Latency.newPeriod = true;
            return;
        }
        ++p;
    }
}

bool ObserverKeyboard()
{
    // The ended flag is tested first, so kbhit is not called on a finished input. No key waiting
    // returns true, which keeps "nothing typed" apart from "input closed".
    if (InputEnded || !kbhit())
        return !InputEnded;
    char line[kKeyLine + 1] = {};
    const ssize_t n = read(STDIN_FILENO, line, kKeyLine);
    if (n <= 0) {
        InputEnded = true;  // closed or at its end: never read again
        return false;
    }
    ObserverCommand(line, size_t(n));
    return true;
}

uint32_t ObserverThread(void*)
{
    while (!TerminateDecObserver) {
        // The wait is both the one-second pace and the stop signal, so a stop does not have to sit
        // out the rest of the second. The flag is tested again afterwards to skip a last pass when
        // it was set during the wait.
        if (WaitForSingleObject(DecObserverEvent, 1000) == WAIT_OBJECT_0 || TerminateDecObserver)
            break;
        ObserverPass();
    }
    return 0;
}
