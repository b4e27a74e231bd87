// The parameter globals, their refresh from the profile, and the stream format kept across runs.
#include "TransDecoder/Base/Params.h"

#include <algorithm>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "TransDecoder/Base/AllowedIp.h"

// Held by UpdateParams, SaveStreamFormat and LoadStreamFormat for their whole run, so a refresh
// and a format save or load cannot interleave.
MutexObj ParamsMux;

int ForceResolution = 0;
int ForceFps = 0;
int ForceLaced = -1;
int OutputAuto = 1;
int OutputScale = 2;
int DefaultWide = 0;
int MirrorVert = 0;
int MirrorHor = 0;
int fullScreen = 0;

int AutoFields = 1;
int InvertFields = 0;
int FirstField = 0;

int AV_SyncAdjust = 0;
int AV_SyncAdjustMs = 0;
int AV_TimingRefAdjust = 0;
int AV_TimingRefAdjustH = 0;
int AddVideoBuffer = 0;
uint8_t EnableLatencyControl = 1;
int RebufferOnUnderflow = 0;
// This start value matters: UpdateParams passes the current value as the default, so 15000 stays
// until the key is present.
int STREAM_TIMEOUT = 15000;
int FreezeClean = 0;
uint8_t EnableTZW = 0;

int EnableStandByImage = 1;
int StandbyDelayTimeSec = 10;
int ShowTextInfo = 1;
int ShowTimer = 0;
int ShowAudioLevel = 0;

int EnableCCOutput = 1;
int EnableVANC = 0;
int EnableATC = 1;
int VANC_TEST = 0;
int shiftVANC = 0;
int Enable10bitDither = 0;
int Enable24BitsAudio = 1;
int SdiAudChannels = 8;
int FullDuplex = 0;
int SMPTEcomp = 0;
int SDI2_Mode = 0;
int NTSCJ = 0;
int SECAM = 0;
int DaisyChain = 0;
int VRMode = 0;

int EnableSave2File = 0;
char Save2FilePath[1024];
char TransportFile[1024];
int FilePlayAndExit = 0;
char StreamInfoStr[256];

int NetworkTransport = 0;
IpModuleParams IpParams;
// While true, UpdateParams leaves IpParams alone and sets NetworkTransport to 0.
bool FixIP = false;

int RecvOnlyMode = 0;
int RecvOnlyTime = 0;
int WorkTimeLimit = 0;
int SyncCheckMode = 0;

VideoFmt StreamFmt;
VideoFmt OriginFmt;
VideoFmt DecodeFmt;
VideoFmt ExportFmt;
VideoFmt OutputFmt;
AudioFmt StreamSnd;
// This value and the three below are refreshed by LoadStreamFormat, not by UpdateParams.
int ForceNoMeta = 1;
int ForceColorSpace = 0;
int ForceRangeInput = -1;
int ForceEotf = -1;

char PC_IP[16];

namespace {

struct SizeOption {
    const char* name;
    int resolution;
    int fps;
    int laced;
};
// A size also brings a rate and a scan. The first match in table order wins, so "uhd" beats "720"
// whatever their order on the command line.
const SizeOption kSizeOptions[] = {
    {"uhd", 3840 * 10000 + 2160, 23976, 0},
    {"1080", 1920 * 10000 + 1080, 29970, 1},
    {"720", 1280 * 10000 + 720, 59940, 0},
};

struct RateOption {
    const char* name;
    const char* outName;
    int fps;
    int laced;
};
// Each rate answers to two names. "PAL" and "25" share 25000 and differ in the scan: interlaced
// against progressive. Here too the earlier entry wins.
const RateOption kRateOptions[] = {
    {"2398", "out2398", 23976, 0}, {"24", "out24", 24000, 0},       {"PAL", "outPAL", 25000, 1},
    {"25", "out25", 25000, 0},     {"NTSC", "outNTSC", 29970, 1},   {"2997", "out2997", 29970, 0},
    {"30", "out30", 30000, 0},     {"50", "out50", 50000, 0},       {"5994", "out5994", 59940, 0},
    {"60", "out60", 60000, 0},
};

// Output size, rate and scan: options first, then the profile.
void UpdateOutputFormat(CCmdLine& cmd, CProfSect* s)
{
    // "auto" outranks the other format options and skips the profile keys; -1 leaves the scan
    // open.
    if (cmd.HasArg("auto")) {
        ForceResolution = 0;
        ForceFps = 0;
        ForceLaced = -1;
        OutputAuto = 1;
    } else {
        const SizeOption* size = nullptr;
        for (const SizeOption& o : kSizeOptions)
            if (!size && cmd.HasArg(o.name))
                size = &o;
        if (size) {
            // The rate and scan set here are provisional: a rate option replaces them, and without
            // one they are the defaults for the profile keys below. "1080" with "50" ends as 50000
            // progressive, not 29970 interlaced.
            ForceResolution = size->resolution;
            ForceFps = size->fps;
            ForceLaced = size->laced;
        } else {
            ForceResolution = s->GetInt("ForceResolution", 0);
        }
        const RateOption* rate = nullptr;
        for (const RateOption& o : kRateOptions)
            if (!rate && (cmd.HasArg(o.name) || cmd.HasArg(o.outName)))
                rate = &o;
        if (rate) {
            ForceFps = rate->fps;
            ForceLaced = rate->laced;
            // A requested rate alone is enough to leave automatic output, even when the resolution
            // is still 0.
            OutputAuto = 0;
        } else {
            // The current value is the default: that of the size option if one was given,
            // otherwise the one left by the previous refresh.
            ForceFps = s->GetInt("ForceFPS", ForceFps);
            ForceLaced = s->GetInt("ForceLaced", ForceLaced);
            // Only size and rate decide this; a forced scan by itself keeps the output automatic.
            OutputAuto = ForceResolution == 0 && ForceFps == 0;
        }
    }
    if (ForceResolution == 0)
        LogPrint(3, LogTimer(), "PRMS", "OUTPUT:: RES = AUTOMATIC");
    else
        LogPrint(3, LogTimer(), "PRMS", "OUTPUT:: RES = %ix%i", ForceResolution / 10000, ForceResolution % 10000);
    // The rate is in thousandths, so 29970 prints as "29.970"; %03i keeps the leading zeros of the
    // remainder.
    if (ForceFps)
        LogPrint(3, LogTimer(), "PRMS", "OUTPUT:: FPS = %i.%03i", ForceFps / 1000, ForceFps % 1000);
    if (ForceLaced >= 0)
        LogPrint(3, LogTimer(), "PRMS", "OUTPUT:: %s", ForceLaced ? "Interlaced" : "Progressive");
}

}  // namespace

namespace {

// Keys that fill a parameter of the same meaning. keep: the current value is the default, so the
// value of the command line or of the last run stays while the key is absent.
struct KeyParam {
    int* target;
    const char* key;
    // Ignored when keep is set, so the 0 given for STREAM_TIMEOUT in the table is never used.
    int def;
    bool keep;
};
// Removing a key from the profile takes a parameter back to its default at the next refresh,
// unless its entry has keep set.
const KeyParam kKeyParams[] = {
    {&RebufferOnUnderflow, "EnableRebufferOnUnderflow", 0, false},
    {&FreezeClean, "Freeze", 0, true},
    {&STREAM_TIMEOUT, "STREAM_TIMEOUT", 0, true},
    {&DefaultWide, "Wide", 0, false},
    {&AV_SyncAdjust, "AV_SyncAdjust", 0, true},
    {&AV_SyncAdjustMs, "AV_SyncAdjustMs", 0, true},
    {&AV_TimingRefAdjust, "AV_TimingRefAdjust", 0, false},
    {&AV_TimingRefAdjustH, "AV_TimingRefAdjustH", 0, false},
    {&AddVideoBuffer, "AddVideoBuffer", 0, false},
    {&EnableStandByImage, "EnableStandByImage", 1, false},
    {&StandbyDelayTimeSec, "StandbyDelayTimeSec", 10, false},
    {&EnableCCOutput, "EnableCCOutput", 1, false},
    {&Enable24BitsAudio, "Enable24BitsAudio", 1, false},
    {&MirrorVert, "MirrorVert", 0, false},
    {&MirrorHor, "MirrorHor", 0, false},
    {&OutputScale, "OutputScaling", 2, false},
    {&SMPTEcomp, "SMPTEcomp", 0, false},
    {&SDI2_Mode, "SDI2_Mode", 0, false},
    {&ShowTextInfo, "ShowTextInfo", 1, false},
    {&VANC_TEST, "VANC_TEST", 0, false},
    {&shiftVANC, "shiftVANC", 0, false},
    {&VRMode, "VRMode", 0, false},
};

// Switches of the command line that have a key of their own: the switch sets 1 and wins over the key.
struct SwitchParam {
    const char* option;
    int* target;
    const char* key;
    bool keep;
};
const SwitchParam kSwitchParams[] = {
    {"fullduplex", &FullDuplex, "FullDuplex", false},
    {"timer", &ShowTimer, "ShowTimer", true},
    {"10d", &Enable10bitDither, "Enable10bitDither", false},
    {"audiolevel", &ShowAudioLevel, "ShowAudioLevel", true},
    {"ntscj", &NTSCJ, "NTSCJ", false},
};

}  // namespace

void UpdateParams(CCmdLine& cmd)
{
    PosixLock lock(ParamsMux);
    CProfSect* s = DefSection;

    for (const KeyParam& p : kKeyParams)
        *p.target = s->GetInt(p.key, p.keep ? *p.target : p.def);
    // The command line is asked again at each refresh, so a switch stays in force across restarts.
    // Without the switch and the key, a value with keep stays and the others return to 0. This
    // loop must run before the audio channels are chosen, since they depend on FullDuplex.
    for (const SwitchParam& p : kSwitchParams)
        *p.target = cmd.HasArg(p.option) ? 1 : s->GetInt(p.key, p.keep ? *p.target : 0);
    LogPrint(3, LogTimer(), "PRMS", "SyncAdj %ifr %ims", AV_SyncAdjust, AV_SyncAdjustMs);
    LogPrint(3, LogTimer(), "PRMS", "shiftVANC is set to %d", shiftVANC);

    EnableLatencyControl = cmd.HasArg("dlc") ? 0 : uint8_t(s->GetInt("EnableLatencyControl", EnableLatencyControl));
    EnableTZW = cmd.HasArg("tzw") ? 1 : uint8_t(s->GetInt("TZW", EnableTZW));
    // A mode fixed by the command line must survive restarts. LoadSettings would reset the whole
    // of IpParams before reading the profile.
    if (!FixIP) {
        NetworkTransport = s->GetInt("NetworkTransport", 0);
        IpParams.LoadSettings(s);
    } else {
        NetworkTransport = 0;
        LogPrint(4, LogTimer(), "PRMS", "Transport fixed by command line to IP mode %s", ToText(IpParams.mode));
    }

    // One of these three options turns the automatic choice off, and the first found in this order
    // wins. With none of them the profile decides, and absent keys mean automatic on and inversion
    // off.
    if (cmd.HasArg("if")) {
        AutoFields = 0;
        InvertFields = 1;
        LogPrint(3, LogTimer(), "PRMS", "Invert Video Fields is ON (second field first #1");
    } else if (cmd.HasArg("if2")) {
        AutoFields = 0;
        InvertFields = 2;
        LogPrint(3, LogTimer(), "PRMS", "Invert Video Fields is ON (second field first #2");
    } else if (cmd.HasArg("if0")) {
        AutoFields = 0;
        InvertFields = 0;
        LogPrint(3, LogTimer(), "PRMS", "Invert Video Fields is OFF (second field first");
    } else {
        AutoFields = s->GetInt("AutoFields", 1);
        InvertFields = s->GetInt("InvertFields", 0);
    }

    UpdateOutputFormat(cmd, s);

    // Full duplex fixes the count at 8 and the profile key is not read.
    SdiAudChannels = FullDuplex ? 8 : s->GetInt("SdiAudChannels", 8);
    // Out-of-range values move to the nearest limit, so 5 becomes 2 and -1 becomes 0. The result
    // is the default at the next refresh while the key is absent.
    EnableVANC = std::clamp(s->GetInt("EnableVANC", EnableVANC), 0, 2);
    EnableATC = std::clamp(s->GetInt("EnableATC", EnableATC), 0, 2);

    if (cmd.HasArg("save")) {
        EnableSave2File = 1;
        cmd.GetStr("save", "", Save2FilePath);
    } else {
        EnableSave2File = s->GetInt("Save2File", 0) != 0;
        // The path is read even when saving is off, and an absent key empties Save2FilePath.
        char path[256];
        s->GetStr("FilePath", path, "");
        sstrcpy(Save2FilePath, path);
    }
    if (EnableSave2File)
        LogPrint(6, LogTimer(), "PRMS", "File save enabled");

    // The limits 0..2 apply to the profile value; a level given on the command line is used as
    // returned.
    LogLevel = cmd.HasEmb("log") ? cmd.GetEmb("log", 1) : std::clamp(s->GetInt("LOG", 0), 0, 2);

    // The stored value is one more than the option's digit, because 0 means no daisy chain; "dc0"
    // wins if both are given. This setting and the two below have no profile key and fall back to
    // 0 without their option.
    DaisyChain = cmd.HasArg("dc0") ? 1 : cmd.HasArg("dc1") ? 2 : 0;
    SECAM = cmd.HasArg("secam") ? 1 : 0;
    fullScreen = cmd.HasArg("fs") ? 1 : 0;
    if (fullScreen)
        LogPrint(3, LogTimer(), "PRMS", "FullScreen output requested");
    GetAllowedIntIP(0, PC_IP, s);
}

void SaveStreamFormat(const VideoFmt& stream, const VideoFmt& origin)
{
    PosixLock lock(ParamsMux);
    CProfSect* s = DefSection;
    s->SetInt("ResW", stream.width);
    s->SetInt("ResH", stream.height);
    s->SetInt("StreamRate", stream.rate);
    s->SetInt("StreamLaced", stream.interlaced ? 1 : 0);
    s->SetInt("StreamStereo", stream.viewsMinus1);
    s->SetInt("StreamBits", stream.bits);
    s->SetInt("ColorSpace", stream.sampling);  // the key holds the sampling
    s->SetInt("StreamMode", stream.encoding);
    s->SetInt("StreamSpace", stream.space);
    s->SetInt("StreamRange", stream.range);
    s->SetInt("StreamEotf", stream.eotf);
    // Only the size, colour space and encoding of the origin are stored. LoadStreamFormat takes
    // its other fields from the stream.
    s->SetInt("OrgW", origin.width);
    s->SetInt("OrgH", origin.height);
    s->SetInt("OrgSpace", origin.space);
    s->SetInt("OrgMode", origin.encoding);
    LogPrint(3, LogTimer(), "PRMS", "Save STREAM Format: %s", stream.TextFull());
}

void LoadStreamFormat(VideoFmt& stream, VideoFmt* origin)
{
    PosixLock lock(ParamsMux);
    CProfSect* s = DefSection;
    VideoFmt f;
    // With no stored format the defaults describe 1920x1080 at 29.970, interlaced, 8 bits, so the
    // outputs have a usable format on a first run.
    f.width = s->GetInt("ResW", 1920);
    f.height = s->GetInt("ResH", 1080);
    f.rate = s->GetInt("StreamRate", 29970);
    f.interlaced = s->GetInt("StreamLaced", 1) != 0;
    f.viewsMinus1 = s->GetInt("StreamStereo", 0);
    f.bits = s->GetInt("StreamBits", 8);
    // Enumeration values go through their check functions, since the profile can hold any number.
    // The key "ColorSpace" belongs to the sampling, and the colour space itself is under
    // "StreamSpace".
    f.sampling = CheckESampling(s->GetInt("ColorSpace", 0));
    f.encoding = CheckEEncoding(s->GetInt("StreamMode", 0));
    f.space = CheckEColorSpace(s->GetInt("StreamSpace", 0));
    f.range = CheckEPixelRange(s->GetInt("StreamRange", 0));
    f.eotf = CheckEOtf(s->GetInt("StreamEotf", 0));
    stream = f;
    // The origin may be null when the caller needs only the stream. Otherwise it starts as a copy,
    // and each absent origin key falls back to the stream's value.
    if (origin) {
        *origin = f;
        origin->width = s->GetInt("OrgW", f.width);
        origin->height = s->GetInt("OrgH", f.height);
        origin->space = CheckEColorSpace(s->GetInt("OrgSpace", f.space));
        origin->encoding = CheckEEncoding(s->GetInt("OrgMode", f.encoding));
    }
    // These overrides are globals, refreshed at each load whether or not an origin was asked for.
    // They do not alter the formats returned here.
    ForceNoMeta = s->GetInt("ForceNoMeta", 1);
    ForceColorSpace = CheckEColorSpace(s->GetInt("ForceColorSpace", 0));
    ForceRangeInput = CheckEPixelRange(s->GetInt("ForceRangeInput", -1));
    // The key is named "ForceTransFunc", unlike the variable, so a search for ForceEotf will not
    // find it in a profile.
    ForceEotf = CheckEOtf(s->GetInt("ForceTransFunc", -1));
    LogPrint(6, LogTimer(), "PRMS", "Load STREAM Format: %s", f.TextFull());
}
