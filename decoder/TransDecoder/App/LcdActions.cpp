// What the front-panel actions do. Stored settings take effect at the restart an action asks for,
// or at the next one; toggles of running values act at once.
#include "TransDecoder/App/LcdActions.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "Common/Emergency.h"
#include "Common/Log.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/DecoderThreads.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/RecvStats.h"

uint32_t ip_lcd = 0, ms_lcd = 0, gw_lcd = 0;
char pCA_lcd[64] = "";

namespace {

#define LCDLOG(level, ...) LogPrint((level), LogTimer(), "LCDD", __VA_ARGS__)

void Store(const char* key, int value) { DefSection->SetInt(key, value); }
int Stored(const char* key, int def) { return DefSection->GetInt(key, def); }

// Sets a running value and stores it under the same name.
void SetStore(int& variable, const char* key, int value)
{
    variable = value;
    Store(key, value);
}

// The decoder thread shows it instead of the picture (0: none).
void SetPattern(int pattern) { ForcePattern = pattern; }

void Jitter(int id, int base, bool (*set)(int))
{
    static const int kPackets[] = {0, 5, 10, 30, 50, 100, 300, 500, 800, 1000, 2000};
    set(kPackets[id - base]);
}

void AddressText(char (&out)[16], uint32_t a, bool emptyWhenZero)
{
    if (emptyWhenZero && !a)
        out[0] = 0;
    else
        slprintf(out, "%d.%d.%d.%d", int(a >> 24), int(a >> 16 & 255), int(a >> 8 & 255), int(a & 255));
}

// Runs the appliance network tool with an argument vector (never through a shell) and waits for
// it: its exit status, or -1 when it could not be run.
int RunNetTool(const char* tool, const char* const* args)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        execv(tool, const_cast<char* const*>(args));
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// False when there is no address to set.
bool SetStaticIP()
{
    LCDLOG(3, "### %s() called", "setStaticIP");
    LCDLOG(3, "### %s(int,..) called", "setStaticIP");
    if (!ip_lcd) {
        // Without a panel nothing was entered: there is no address to set.
        LCDLOG(4, "setStaticIP refused: no address was entered on the panel");
        return false;
    }
    char tool[256], ip[16], mask[16], gw[16];
    DefSection->GetStr(kNetToolKey, tool, kNetToolDefault);
    AddressText(ip, ip_lcd, false);
    AddressText(mask, ms_lcd, false);
    AddressText(gw, gw_lcd, true);
    const char* const args[] = {tool, "configNetDevice", pCA_lcd, ip, mask, gw, nullptr};
    const int status = RunNetTool(tool, args);
    char line[512];
    slprintf(line, "%s configNetDevice %s %s %s %s", tool, pCA_lcd, ip, mask, gw);
    LCDLOG(3, "### %s(int,..) invoke: %s -> %d", "setStaticIP", line, status);
    return true;
}

// 8050..8063: rate and scan.
void ForceRate(int id)
{
    static const struct {
        int fps, laced;
    } kRates[] = {{0, 0},     {23976, 0}, {24000, 0}, {25000, 0}, {25000, 1}, {29970, 0}, {29970, 1},
                  {30000, 0}, {30000, 1}, {47952, 0}, {48000, 0}, {50000, 0}, {59940, 0}, {60000, 0}};
    Store("ForceFPS", kRates[id - 8050].fps);
    Store("ForceLaced", kRates[id - 8050].laced);
    AppNeedRestart("LCD ForceFps");
}

void ForceStandard(int id, const char* reason)
{
    static const struct {
        int resolution, fps, laced;
    } kStd[] = {{19201080, 29970, 1}, {12800720, 59940, 0}, {19201080, 25000, 1}, {12800720, 50000, 0}};
    Store("ForceResolution", kStd[id - 5501].resolution);
    Store("ForceFPS", kStd[id - 5501].fps);
    Store("ForceLaced", kStd[id - 5501].laced);
    AppNeedRestart(reason);
}

void Toggle(int& variable, const char* key) { SetStore(variable, key, !variable); }

void ToggleStored(const char* key, int def, const char* reason)
{
    Store(key, !Stored(key, def));
    if (reason)
        AppNeedRestart(reason);
}

void Unicast(bool tcp, const char* reason)
{
    Store("NetworkTransport", 0);
    Store("EnableMulticastIP", 0);
    Store("TCP", tcp);
    IpModuleParams::StoreMode(IpModeUnicast);
    AppNeedRestart(reason);
}

void Multicast(bool fixedGroup, const char* reason)
{
    Store("NetworkTransport", 0);
    Store("EnableMulticastIP", 1);
    IpModuleParams::StoreMode(IpModeMulticast);
    if (fixedGroup) {
        Store("TCP", 0);
        DefSection->SetStr("MulticastIP", "224.1.1.1");
    }
    AppNeedRestart(reason);
}

void EnterPort()
{
    const int stored = Stored("TargetPort", 1770);
    int port = stored;
    if (!LCD_InputInteger(&port, "ENTER PORT:", 1000, 9999, 0) || port == stored)
        return;
    Store("TargetPort", port);
    Store("NetworkTransport", 0);
    AppNeedRestart("PORT changed");
}

}  // namespace

int Decoder_LCD_PerfomAction(int id)
{
    static const int kPatterns[] = {1, 2, 5, 4, 3, 6, 7, 8, 9, 10, 11};
    static const int kUserPatterns[] = {102, 101, 103, 104, 105};
    static const int kStandby[] = {0, 1, 2, 5, 10, 15, 20, 25, 30, 60};
    static const int kAutoJitterTimeout[] = {0, 30, 45, 60, 120, 240, 300, 9999};
    static const int kDims[][2] = {{0, 0},     {720, 480},   {720, 576},   {1280, 720},
                                   {1920, 1080}, {2048, 1080}, {3840, 2160}, {4096, 2160}};
    if (id >= 2001 && id <= 2011)
        return SetPattern(kPatterns[id - 2001]), 0;
    if (id >= 4202 && id <= 4206)
        return SetPattern(kUserPatterns[id - 4202]), 0;
    if (id >= 5002 && id <= 5012)
        return Jitter(id, 5002, NetworkSetJitter1), 0;
    if (id >= 5102 && id <= 5112)
        return Jitter(id, 5102, NetworkSetJitter2), 0;
    if (id >= 5302 && id <= 5311)
        return SetStore(StandbyDelayTimeSec, "StandbyDelayTimeSec", kStandby[id - 5302]), 0;
    if (id >= 5400 && id <= 5407) {
        Store("AUTOJITTERTIMEOUT", kAutoJitterTimeout[id - 5400]);
        AppNeedRestart("AUTOJITTERTIMEOUT");
        return 0;
    }
    if (id >= 8020 && id <= 8027) {
        Store("ForceResolution", kDims[id - 8020][0] * 10000 + kDims[id - 8020][1]);
        AppNeedRestart("LCD ForceDim");
        return 0;
    }
    if (id >= 8050 && id <= 8063)
        return ForceRate(id), 0;
    if (id >= 7300 && id <= 7331)
        return 0;
    switch (id) {
    case 1000:  // panel information pages: panel state only
    case 1072:
        break;
    case 1001:
        AppNeedExit("MENU RESTART 1001");
        break;
    case 1002:
        AppNeedExit("MENU RESTART 1002");
        SystemEmergencyReboot();
    case 1003:
    case 1004:
        Store("NetworkTransport", 2);
        Store("E1_transport", id - 1003);
        AppNeedExit(id == 1003 ? "MENU 1003" : "MENU 1004");
        break;
    case 1005:
        Unicast(false, "MENU 1005");
        break;
    case 1008:
        Unicast(true, "MENU 1008");
        break;
    case 1006:
        Multicast(false, "MENU 1006");
        break;
    case 1007:
        Multicast(true, "MENU 1007");
        break;
    case 1073:
        AppNeedExit("CLOSE LCD COMMAND");
        break;
    case 1300:
        ResetStat();
        break;
    case 2012:
    case 4201:
        SetPattern(0);
        break;
    case 4006:
        SetStore(InvertFields, "InvertFields", (InvertFields + 1) % 3);
        AppNeedRestart("MENU 4006");
        break;
    case 4007:
        ShowAudioLevel = !ShowAudioLevel;
        break;
    case 4008:
        ShowTimer = !ShowTimer;
        break;
    case 4015:
    case 4016:
        SetStore(NTSCJ, "NTSCJ", id - 4015);
        AppNeedRestart(id == 4015 ? "NTSCJ=0" : "NTSCJ=1");
        break;
    case 4018:
    case 4019:
    case 4020:
        SetStore(AV_SyncAdjust, "AV_SyncAdjust", id == 4018 ? 0 : AV_SyncAdjust + (id == 4019 ? 1 : -1));
        break;
    case 4022:
    case 4023:
    case 4024:
        SetStore(AV_TimingRefAdjust, "AV_TimingRefAdjust",
                 id == 4022 ? 0 : AV_TimingRefAdjust + (id == 4023 ? 1 : -1));
        break;
    case 4025:
    case 4026:
    case 4027:
        SetStore(AV_TimingRefAdjustH, "AV_TimingRefAdjustH",
                 id == 4025 ? 0 : AV_TimingRefAdjustH + (id == 4026 ? 1 : -1));
        break;
    case 4029:
        Toggle(EnableStandByImage, "EnableStandByImage");
        break;
    case 4037:
        Toggle(AutoFields, "AutoFields");
        break;
    case 4047:
        Toggle(EnableCCOutput, "EnableCCOutput");
        break;
    case 4031:
    case 4032:
    case 4033:
        SetStore(SMPTEcomp, "SMPTEcomp", id - 4031);
        AppNeedRestart("SMPTEcomp");
        break;
    case 4035:
        ToggleStored("EnableLatencyControl", EnableLatencyControl, nullptr);
        break;
    case 4041:
    case 4042:
    case 4043:
    case 4044:
        SetStore(SDI2_Mode, "SDI2_Mode", id - 4041);
        AppNeedRestart("SDI2_Mode");
        break;
    case 4048:
        Toggle(Enable24BitsAudio, "Enable24BitsAudio");
        AppNeedRestart("Enable24BitsAudio");
        break;
    case 4049:
        SetStore(EnableVANC, "EnableVANC", (EnableVANC + 1) % 3);
        AppNeedRestart("EnableVANC");
        break;
    case 4050:
        SetStore(SdiAudChannels, "SdiAudChannels", SdiAudChannels == 6 ? 8 : 6);
        AppNeedRestart("SdiAudChannels");
        break;
    case 4051:
        Toggle(Enable10bitDither, "Enable10bitDither");
        Store("EnableVANC", 0);
        AppNeedRestart("Enable10bitDither");
        break;
    case 4107:
        Store("NetworkTransport", 4);
        AppNeedRestart("MENU 4107");
        break;
    case 5116:
        ToggleStored("AUTOJITTER", 0, "MENU 5116");
        break;
    case 5500:
        NTSCJ = 0;
        Store("ForceResolution", 0);
        Store("ForceFPS", 0);
        AppNeedRestart("to AutoOutput");
        break;
    case 5501:
        ForceStandard(id, "to 1080i29");
        break;
    case 5502:
        ForceStandard(id, "to 720p59");
        break;
    case 5503:
        ForceStandard(id, "to 1080i50");
        break;
    case 5504:
        ForceStandard(id, "to 720p50");
        break;
    case 5505:
    case 5506:
        Store("UsePSF", id == 5505);
        AppNeedRestart(id == 5505 ? "UsePSF=1" : "UsePSF=0");
        break;
    case 5507:
        ForceRate(8056);
        break;
    case 5508:
        ForceRate(8054);
        break;
    case 5509:
        DefaultWide = !DefaultWide;
        Store("Wide", DefaultWide);
        AppNeedRestart("DefaultWide");
        break;
    case 7001:
        LcdAdapterMenu[0] = {"NO ADAPTERS", nullptr, 0, nullptr};
        LcdAdapterMenu[1] = {nullptr, nullptr, 0, nullptr};
        break;
    case 7002:
        LCD_InputIPAddress(&ip_lcd, nullptr);
        break;
    case 7003:
        LCD_InputIPAddress(&ms_lcd, nullptr);
        break;
    case 7004:
        LCD_InputIPAddress(&gw_lcd, nullptr);
        break;
    case 7005:
        if (SetStaticIP())
            AppNeedRestart("setStaticIP");
        break;
    case 7006:
        AppNeedRestart("setToDHCP");
        break;
    case 7009:
    case 7010:
        EnterPort();
        break;
    case 7012: {
        const int full = !Stored("FullDuplex", FullDuplex);
        Store("FullDuplex", full);
        LCDLOG(3, "Switching Duplex mode to: %s", full ? "FULL DUPLEX" : "HALF DUPLEX");
        AppNeedRestart("Switching Duplex");
        break;
    }
    case 8003:
        ToggleStored("UsePSF", 0, "LCD PsF");
        break;
    case 8006:
        ToggleStored("forcergb", 0, "LCD ForceRGB");
        break;
    case 8008:
        ToggleStored("NoDciOutput", 0, "LCD NoDCI");
        break;
    case 8004:
        FreezeClean = (FreezeClean + 1) % 3;
        Store("Freeze", FreezeClean);
        break;
    case 8005:
        Toggle(ShowTextInfo, "ShowTextInfo");
        UpdateBanner = 1;
        break;
    case 8007: {
        const int bits = Stored("videooutbits", 10);
        Store("videooutbits", bits < 9 ? 10 : bits < 12 ? 12 : 8);
        AppNeedRestart("LCD VideoBits");
        break;
    }
    case 8010:
    case 8011:
    case 8012:
    case 8013:
        Store("SDILink", id - 8010);
        AppNeedRestart("LCD SDILink");
        break;
    case 8016:
    case 8017:
    case 8018:
        Store("OutputScaling", id - 8016);
        AppNeedRestart("LCD OutScale");
        break;
    default:
        LCDLOG(4, "Unhandled LCD ID #%i", id);
        break;
    }
    return 0;
}

void DecInitLCD()
{
    LCDLOG(3, "%s", "DecInitLCD");
    LCD_GetAction_String = Decoder_LCD_GetAction_String;
    LCD_PerfomAction = LCD_MenuPrepare = LCD_PhpAction = Decoder_LCD_PerfomAction;
    LcdTopMenu = DecoderMenu;
    InitLCD();
}

void DecCloseLCD(int)
{
    LCDLOG(3, "%s", "DecCloseLCD");
    CloseLCD();
}
