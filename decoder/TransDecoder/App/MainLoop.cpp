/*
 * Opens the decoder's pipeline and then keeps the main thread in a loop that polls for restart and
 * exit requests about every 100 ms. Formats are loaded first, then output, transport and decoder
 * threads are started in that order; closing stops the threads first and the output last.
 * EmergencyExit carries the requests: kAppRestart rebuilds the pipeline inside the loop, and any
 * other non-zero value leaves it. A failed start is turned into a restart request, so it is
 * retried until it succeeds or the loop ends.
 */
#include "TransDecoder/App/MainLoop.h"

#include <cstdlib>

#include "Common/Log.h"
#include "Common/Modules.h"
#include "Common/PosixSync.h"
#include "Common/SysClock.h"
#include "Common/VideoFmt.h"
#include "Common/WatchDog.h"
#include "Modules/FrontPanel/Lcd.h"
#include "TransDecoder/App/LcdActions.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/DecoderThreads.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/Transport.h"
#include "Video/CodecLibs.h"

namespace {
constexpr int kLcdTestEntry = 5120;

#ifdef ORVEL_TEST_SEAMS
// Test builds only: ORVEL_TEST_TRANSPORT_FAIL=1 makes every transport start fail.
bool TransportForcedToFail()
{
    // Only the first character is compared, so "10" counts as set too.
    const char* v = getenv("ORVEL_TEST_TRANSPORT_FAIL");
    return v && v[0] == '1';
}
#else
bool TransportForcedToFail() { return false; }
#endif

// Transport_Init reports success with a non-zero value, the reverse of StartupDecoder's 0. A
// forced failure skips the call altogether.
bool OpenTransport() { return !TransportForcedToFail() && Transport_Init() != 0; }

void LoadFormats()
{
    LoadStreamFormat(StreamFmt, nullptr);
    // Held until the function returns, so whoever reads DecodeFmt under ParamsMux never sees a
    // half-copied format.
    PosixLock lock(ParamsMux);
    DecodeFmt = StreamFmt;
}

// Also runs after a failed start and in receive-only mode, so each of the three closers has to
// cope with a part that was never opened.
void ClosePipeline()
{
    DecoderThreadClose();
    Transport_Close();
    AVOutputClose();
}

bool StreamSelected() { return Stream.streamId >= 0; }
}  // namespace

void SetupLcdMenu() { LCD_MenuDeleteSub(DecoderMenu, kLcdTestEntry); }

int StartupDecoder()
{
    // Receive-only needs neither codec, output nor decoder threads; just the formats and the
    // transport.
    if (RecvOnlyMode) {
        LoadFormats();
        if (!OpenTransport()) {
            LogPrint(5, LogTimer(), "MAIN", "Can't init Tranport");
            return -1;
        }
        return 0;
    }
    CWatchDog guard(30);
    ZoltCodecInit(0);
    LoadFormats();
    int av = AVOutputInit();
    // Masking out 2 lets results 0 and 2 through: 2 & ~2 is 0, while 1 and 3 both leave 1 and
    // count as failures.
    if ((av & ~2) == 0) {  // video open; a missing audio output is no reason to stop
        if (!OpenTransport()) {
            // The output stays open here; Mainloop closes it through ClosePipeline before the next
            // attempt or on leaving.
            LogPrint(5, LogTimer(), "MAIN", "Can't init Tranport");
            return -1;
        }
        DecoderThreadStart();
        return 0;
    }
    if (av == 1) {
        LogPrint(5, LogTimer(), "MAIN", "Error initializing video hardware");
        LCD_PRINT_2("ERR: Video H/W %i", 1);
        LCD_PRINT_2("CHANGE V-SETTINGS");
        return 1;
    }
    LogPrint(5, LogTimer(), "MAIN", "Error initializing A-V hardware");
    LCD_PRINT_2("ERR: A-V H/W %i", av);
    LCD_PRINT_2("CHANGE AV-SETTINGS");
    return av;
}

void Mainloop()
{
    ResetEvent(SystemStopEvent);
    // An exit requested during the start is not overwritten by the restart request.
    if (StartupDecoder() != 0 && EmergencyExit == 0) {
        Sleep(2000);
        SetEmergencyExit(kAppRestart, "Error on StartupDecoder");
    }
    const uint32_t deadline = CoarseMsec() + uint32_t(WorkTimeLimit);
    for (;;) {
        // The signed difference survives the wrap of the 32-bit clock: with the deadline at 5 and
        // the clock at 4294967291 it is 10, still in time. A limit of 0 means none.
        bool inTime = WorkTimeLimit == 0 || int32_t(deadline - CoarseMsec()) > 0;
        // Past the limit, a receive-only run with RecvOnlyTime set goes on for as long as a stream
        // is selected.
        if (!inTime && !(RecvOnlyMode && RecvOnlyTime && StreamSelected()))
            break;
        if (EmergencyExit == kAppRestart) {
            LogPrint(4, LogTimer(), "MAIN", ">>>>>>>>>>>>>>>>>>>>>>>>>> STOPPING AGAIN <<<<<<<<<<<<<<< ...");
            ClosePipeline();
            LogPrint(4, LogTimer(), "MAIN", ">>>>>>>>>>>>>>>>>>>>>>>>>> STARTING AGAIN <<<<<<<<<<<<<<< ...");
            // Cleared before the new start, so a restart requested while starting is kept for the
            // next pass.
            ClearRestartRequest();  // an exit that came meanwhile stays
            UpdateParams(CmdLine);
            Modules::Restart();
            if (StartupDecoder() != 0) {
                Sleep(1000);
                SetEmergencyExit(kAppRestart, "Error on StartupDecoder");
            }
        }
        if (WaitForSingleObject(SystemStopEvent, 100) == WAIT_OBJECT_0)
            LogPrint(4, LogTimer(), "MAIN", ">>>>>>>>   Decoder Restart Event #%i was received. Restarting <<<<<<<<",
                     int(EmergencyExit));
        // Read once, so the test and the log line see the same value even if another thread
        // changes it.
        int32_t code = EmergencyExit;
        if (code != 0 && code != kAppRestart) {
            LogPrint(4, LogTimer(), "MAIN", ">>>>>>>>   Main LOOP <<<<<<<< EmergencyExit=%d", int(code));
            break;
        }
        Modules::BackgroundProcess();
    }
    LogPrint(6, LogTimer(), "MAIN", "exit %i %i %i", RecvOnlyMode, RecvOnlyTime, StreamSelected() ? 1 : 0);
    ClosePipeline();
}
