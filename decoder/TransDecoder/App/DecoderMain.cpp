// orvel-decoder: start-up, main loop and orderly shutdown of the decoder process.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Common/CmdLine.h"
#include "Common/Emergency.h"
#include "Common/Log.h"
#include "Common/Modules.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "Common/SysClock.h"
#include "Common/Version.h"
#include "Common/VideoFmt.h"
#include "Convert/ConvertHooks.h"
#include "Convert/ConvertPointers.h"
#include "Drivers/BlackMagic.h"
#include "Drivers/OutputDrivers.h"
#include "Drivers/FrontPanel/LedStatus.h"
#include "Modules/FrontPanel/Lcd.h"
#include "Modules/Calibration/CalMAN.h"
#include "Modules/FrameText/FrameText.h"
#include "Modules/Preview/Preview.h"
#include "Modules/StillImage/FileLoad.h"
#include "Modules/StillImage/FileSave.h"
#include "Services/CpuControl.h"
#include "TransDecoder/App/LcdActions.h"
#include "TransDecoder/App/MainLoop.h"
#include "TransDecoder/App/Signals.h"
#include "TransDecoder/Audio/AudioDecoder.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Base/DolbyState.h"
#include "TransDecoder/Base/VrModeSwitch.h"
#include "TransDecoder/Decode/DecoderThreads.h"
#include "TransDecoder/Decode/NoMetaOverlay.h"
#include "TransDecoder/Decode/VideoDecoder.h"
#include "TransDecoder/Output/DefaultHdr.h"
#include "TransDecoder/Output/OutputHooks.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "TransDecoder/Receive/FrameAssembler.h"
#include "TransDecoder/Receive/NetInput.h"
#include "Transport/StreamTags.h"
#include "Video/CodecLibs.h"

namespace {
constexpr int kBadCommandLine = 2;

// The output converter's reach into the monitoring modules and the frame in work.
void LinkConverter()
{
    ConvertHooks conv;
    conv.previewIsNeedUpdate = MonPreviewIsNeedUpdate;
    conv.previewConfig = [](const VideoFmt& fmt, int slices, double aspect) { PreviewConfig(fmt, slices, aspect); };
    conv.previewUpdateSlice = [](long index, const VideoFrame* band, const VideoDim* whole, const VideoDim* offset) {
        return PreviewUpdateSlice(int(index), band, whole, offset);
    };
    conv.framePrintLine = MonFramePrintLine;
    conv.dolbyOutput = [] { return DolbyOutput.load(); };
    conv.dolbyFrameBlock = [](ConvertDolbyBlock* block) {
        const FrameReceived* frame = TempRecv.load();
        if (!frame)
            return false;
        block->kind = frame->dolbyKind;
        block->length = std::min(frame->dolbySize, FrameReceived::kDolbyBytes);
        block->data = frame->dolby;
        return true;
    };
    conv.dolbyDefaults = [](ConvertDolbyDefaults* d) {
        d->hdr = GetDefaultHdr();
        PosixLock lock(ParamsMux);
        d->forceSpace = ForceColorSpace;
        d->origin = OriginFmt;
    };
    SetConvertHooks(conv);
}

// A lower stage hands on to a higher one only through a handler set here, before any stage runs.
void LinkStages()
{
    TagsSetVrModeHandler(VrModeSwitch);
    TagsSetCodecCheck(ZoltCodecSupported);
    AssemblerSetAudioHandler(AudioDecoder_ProcessAudioPacket);
    // The drivers and modules of this build; what is not built stays unset and says so once.
    OutputDriverHooks drivers;
    drivers.openFakeVideo = OpenFakeVideo;
    drivers.openFakeAudio = OpenFakeAudio;
    drivers.openAHalVideo = OpenAHalVideo;
    drivers.openAHalAudio = OpenAHalAudio;
    drivers.isBmPresent = IsBmPresent;
    SetOutputDriverHooks(drivers);
    MonitorHooks monitor;
    monitor.previewEnabled = PreviewEnabled;
    monitor.previewIsNeedUpdate = PreviewIsNeedUpdate;
    monitor.previewImage = PreviewImage;
    monitor.previewMedia = PreviewMedia;
    monitor.previewSave = PreviewSave;
    monitor.calmanBanner = CalMAN_Banner;
    monitor.calmanExportMedia = CalMAN_ExportMedia;
    monitor.fileLoad = FileLoad;
    monitor.fileSave = FileSave;
    monitor.framePrintLine = FramePrintLine;
    SetMonitorHooks(monitor);
    DecoderSetImageLoader(FileLoad);
    LinkConverter();
}

void OpenProfile(int argc, char** argv)
{
    if (RecvOnlyMode) {
        ProfileInit(nullptr, nullptr, nullptr, false);
        LogPrint(6, LogTimer(), "MAIN", "Recv Only Mode %i %i", RecvOnlyTime, STREAM_TIMEOUT);
        return;
    }
    char file[1024];
    if (CmdLine.HasArg("xml")) {
        CmdLine.GetStr("xml", "", file);
    } else if (!ProfileDefaultPath(file, sizeof file)) {
        LogPrint(5, LogTimer(), "MAIN", "HOME is not set: settings are kept in memory only");
        ProfileInit(nullptr, nullptr, nullptr, false);
        return;
    }
    char section[256];
    CmdLine.GetStr("reg", REG_NAME, section);
    bool hr = (argc > 0 && strcmp(argv[0], "./decoder") == 0) || CmdLine.HasArg("hrp");
    ProfileInit(nullptr, file, section, hr);
}

// No card: the panel says so, and with EnableReboot set (default off) the machine is asked to reboot.
void CheckVideoHardware()
{
    LogPrint(3, LogTimer(), "MAIN", "Linux version");
    LinuxEnableReboot = DefSection->GetInt("EnableReboot", 1);
    bool bm = IsBmPresent();
    LogPrint(3, LogTimer(), "MAIN", "BM: %s\n", bm ? "accessable" : "not accessable");
    LogPrint(3, LogTimer(), "MAIN", "DRM: %s\n", "not accessable");
    SetupLcdMenu();
    DecInitLCD();
    if (bm) {
        LCD_PRINT_2("QUILLMARK");
        LCD_PRINT_2("DECODER");
        return;
    }
    LogPrint(5, LogTimer(), "MAIN", "No VideoOutput HW found");
    LCD_PRINT_2("NO VIDEO OUTPUT");
    if (DefSection->GetInt("EnableReboot", 0) == 0)
        return;
    for (int s = 15; s >= 0; --s) {
        LCD_PRINT_2("REBOOT... %ds", s);
        Sleep(1000);
    }
    ProfileClose();
    SystemEmergencyReboot();
}

void Shutdown()
{
    Modules::Stop();
    LogPrint(6, LogTimer(), "MAIN", "Stopping decoder...");
    LCD_PRINT_2("RESTARTING.....");
    LCD_PRINT_2("PLEASE WAIT");
    IP_Stop();
    LEDSTAT_close();
    DecCloseLCD(1);
    Decoder.Free();
    Modules::Close();
    ProfileClose();
    LogPrint(3, LogTimer(), "MAIN", "MAIN Thread exited, list of live threads");
    LogThreadList();
}

int Result()
{
    if (!RecvOnlyMode)
        return 0;
    int state = RecvOnlyState;
    LogPrint(3, LogTimer(), "MAIN", "Receiving stream: %i (%s)", state,
             state == -1 ? "FAILURE" : state == 0 ? "INTERRUPTED" : "SUCCESS");
    return state;
}
}  // namespace

int main(int argc, char** argv)
{
    // Log lines reach a file or a pipe at once, and none is lost when the process ends with _exit.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    SetSoftwareVersion(int(ZoltLibVerFull(0)));
    if (argc == 2 && strcmp(argv[1], "-v") == 0) {
        printf("%s.%s\n", ModelProduct(), GetVersionText());
        return 0;
    }
    CmdLine.SetLine(argc, argv);
    if (CmdLine.HasArg("logfile"))
        LogToFile(CmdLine.GetStr("logfile", "logfile.txt"), 1);
    if (InitCliMode(CmdLine) != 0)
        return 0;

    LogPrint(3, LogTimer(), "MAIN", "\n\n");
    LogPrint(3, LogTimer(), "MAIN", "%s build %s %s version %s", ModelProduct(), __DATE__, __TIME__,
             GetVersionText());
    CPU_CanRunApp();
    LogPrint(3, LogTimer(), "MAIN", "Initializing Application...");

    SystemStopEvent = CreateEvent(nullptr, 0, 0, "Global\\QuillmarkRestartDecoder");
    SystemReqStartEvent = CreateEvent(nullptr, 0, 0, "Global\\QuillmarkSystemReqStartEvent");
    SystemEndOfFile = CreateEvent(nullptr, 0, 0, "Global\\QuillmarkSystemEndOfFile");
    SystemEmergencyInit(&LinuxEnableReboot);
    LinkStages();
    SignalsInstall();

    OpenProfile(argc, argv);
    if (!CmdLine.HasArg("logfile")) {
        char logFile[256];
        DefSection->GetStr("LogFile", logFile, "");
        if (logFile[0])
            LogToFile(logFile, 1);
    }
    if (InitCliParams(CmdLine) < 0) {
        LogPrint(5, LogTimer(), "MAIN", "Error found in CLI parameters, application terminated");
        fprintf(stderr, "orvel-decoder: bad command line (see the error above); -h lists the options\n");
        ProfileClose();
        SignalsClose();
        return kBadCommandLine;
    }

    UpdateParams(CmdLine);
    Modules::Init(DefSection, &CmdLine);
    CPU_SetClockPolicy(ONDEMAND);
    ConvertOptimizedPointers();
    ZoltCodecInit(0);
    if (!RecvOnlyMode)
        CheckVideoHardware();
    LoadStreamFormat(StreamFmt, &OriginFmt);
    {
        PosixLock lock(ParamsMux);
        DecodeFmt = StreamFmt;
    }
    Modules::Start();

    Mainloop();

    Shutdown();
    SignalsClose();
    return Result();
}
