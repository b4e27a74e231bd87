// Value texts of the front-panel actions: what the panel shows for an item, and what the control
// port answers for a menu path or the key "action".
#include <cstdio>
#include <cstring>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Common/SysNet.h"
#include "Common/Version.h"
#include "TransDecoder/App/LcdActions.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/NetInput.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/RecvStats.h"

namespace {

const char* OnOff(int flag) { return flag ? "ON" : "OFF"; }

int Stored(const char* key, int def) { return DefSection->GetInt(key, def); }

// What the receive stack knows of the current stream, copied under its lock.
struct StreamView {
    bool present = false;  // a stream's settings arrived
    SNetwTags netw{};
    int nativeMode = 0xFFFF;
    char meta[10][META_TEXT] = {};
};

StreamView ViewStream()
{
    StreamView v;
    PosixLock lock(RecvCS);
    v.present = Stream.streamId >= 0 && Stream.settingsKnown;
    if (!v.present)
        return v;
    v.netw = Stream.netw;
    v.nativeMode = Stream.info.nativeMode;
    for (int i = 0; i < 10; ++i)
        sstrcpy(v.meta[i], Stream.meta.text[i]);
    return v;
}

// "AUTO", a TV standard's name, "%ix%i", or "SDPAL"/"SDNTSC" for the SD standard.
void ForcedSizeText(char* out, size_t size)
{
    if (!ForceResolution) {
        sstrcpy(out, "AUTO", size);
        return;
    }
    const int w = ForceResolution / 10000, h = ForceResolution % 10000;
    const int id = VideoTvId(w, h);
    if (id == TVID_SD)
        sstrcpy(out, h == 576 ? "SDPAL" : "SDNTSC", size);
    else if (id == TVID_OTHER)
        slprintf(out, size, "%ix%i", w, h);
    else
        sstrcpy(out, TextTvId(id), size);
}

// "AUTO", or the scan letter and the rate with two decimals when it has a fraction.
void ForcedRateText(char* out, size_t size)
{
    if (!ForceFps) {
        sstrcpy(out, "AUTO", size);
        return;
    }
    const char scan = ForceLaced < 0 ? 'A' : ForceLaced ? 'i' : 'p';
    const int b = ForceFps + 9;
    if (b / 10 % 100)
        slprintf(out, size, "%c%d.%d", scan, b / 1000, b / 10 % 100);
    else
        slprintf(out, size, "%c%d", scan, b / 1000);
}

void FrameRateText(char* out, size_t size, int rate)
{
    const int d = (rate + 5) / 10, c = (rate + 5) / 1000;
    if (d == 100 * c)
        slprintf(out, size, "%d fps", c);
    else
        slprintf(out, size, "%d.%d fps", c, d - 100 * c);
}

const char* Pick(int value, const char* const* names, int count, const char* other)
{
    return value >= 0 && value < count ? names[value] : other;
}

// The build date as MMM-DD-YYYY in capitals.
void BuildDate(char* out, size_t size)
{
    char month[4] = {};
    int day = 0, year = 0;
    sscanf(__DATE__, "%3s %d %d", month, &day, &year);
    strtoupper(month);
    slprintf(out, size, "%s-%02d-%04d", month, day, year);
}

}  // namespace

const char* Decoder_LCD_GetAction_String(int id, char* buffer, size_t size)
{
    static thread_local char own[1024];
    if (!buffer || !size) {
        buffer = own;
        size = sizeof own;
    }
    buffer[0] = 0;
    const int transport = Stored("NetworkTransport", 0);
    const int mode = IpModuleParams::GetStoredMode();
    static const char* const kSdiLink[] = {"SINGLE", "DUAL", "QUAD", "OCTA"};
    static const char* const kScale[] = {"ANAMORPHIC", "LETTERBOX", "CENTERCUT"};
    static const char* const kSmpte[] = {"SMPTE", "RGB", "XVGA"};
    static const char* const kSdi2[] = {"HD-SDI", "SD-LETTERBOX", "SD-CROP", "SD-ANAMORPHIC"};
    if (id >= 5201 && id <= 5210) {
        const StreamView v = ViewStream();
        const char* text = v.meta[id - 5201];
        return sstrcpy(buffer, *text ? text : "N/A", size), buffer;
    }
    switch (id) {
    case 1:
        return ToText(IP_ModuleMode());
    case 5:
        return Stored("NetworkTransport", -1) ? "OFF" : OnOff(mode == IpModeMulticast);
    case 6: {
        const StreamView v = ViewStream();
        if (!v.present)
            return "NO SIGNAL";
        PosixLock lock(ParamsMux);
        sstrcpy(buffer, StreamFmt.TextBase(), size);
        break;
    }
    case 7: {
        int rate;
        {
            PosixLock lock(ParamsMux);
            rate = StreamFmt.rate;
        }
        FrameRateText(buffer, size, rate);
        break;
    }
    case 8:
        slprintf(buffer, size, "%u", StatPacketsLoss);
        break;
    case 15:
        slprintf(buffer, size, "%u", StatPacketsRestored);
        break;
    case 9:
        slprintf(buffer, size, "%2.2f sec", ViewStream().netw.bufferSeconds);
        break;
    case 10:
        slprintf(buffer, size, "%d:%d", int(StatStreamRunTime / 60), int(StatStreamRunTime % 60));
        break;
    case 11:
        slprintf(buffer, size, "%1.1fM", double(StatCurrentBitrate));
        break;
    case 12:
        slprintf(buffer, size, "%u", unsigned(NetThreadedPackets()));
        break;
    case 13: {
        char ip[16], name[16];
        GetStdIntIPbyNo(0, ip, name);
        sstrcpy(buffer, ip, size);
        break;
    }
    case 14: {
        PosixLock lock(ParamsMux);
        slprintf(buffer, size, "%s %dCH", TextECodec(StreamSnd.codec), int(StreamSnd.channels));
        break;
    }
    case 16: {
        const SNetwTags n = ViewStream().netw;
        slprintf(buffer, size, "%d", (n.fecDistance + n.fecPackets) * n.shuffle);
        break;
    }
    case 17:
        slprintf(buffer, size, "%hu KB", ViewStream().netw.bufferKB);
        break;
    case 32:
        slprintf(buffer, size, "%s", GetVersionText());
        break;
    case 33:
        BuildDate(buffer, size);
        break;
    case 1003:
        return transport == 2 ? OnOff(!Stored("E1_transport", 0)) : "OFF";
    case 1004:
        return OnOff(transport == 2 && Stored("E1_transport", 0) == 1);
    case 1005:
        return OnOff(transport == 0 && mode == IpModeUnicast && !Stored("TCP", 0));
    case 1008:
        return OnOff(transport == 0 && mode == IpModeUnicast && Stored("TCP", 0));
    case 4006:
        return InvertFields == 0 ? "UP" : InvertFields == 1 ? "INV1" : "INV2";
    case 4007:
        return OnOff(ShowAudioLevel);
    case 4008:
        return OnOff(ShowTimer);
    case 4029:
        return OnOff(EnableStandByImage);
    case 4037:
        return OnOff(AutoFields);
    case 4047:
        return OnOff(EnableCCOutput);
    case 4051:
        return OnOff(Enable10bitDither);
    case 5509:
        return OnOff(DefaultWide);
    case 8005:
        return OnOff(ShowTextInfo);
    case 4011: {
        char dim[32], rate[32];
        ForcedSizeText(dim, sizeof dim);
        ForcedRateText(rate, sizeof rate);
        if (!ForceResolution && !ForceFps)
            return "AUTO";
        slprintf(buffer, size, "%s%s", ForceResolution ? dim : "", ForceFps ? rate : "");
        break;
    }
    case 8001:
        ForcedSizeText(buffer, size);
        break;
    case 8002:
        ForcedRateText(buffer, size);
        break;
    case 4017:
        AV_SyncAdjust = Stored("AV_SyncAdjust", AV_SyncAdjust);
        slprintf(buffer, size, "%+d FRM", AV_SyncAdjust);
        break;
    case 4021:
        AV_TimingRefAdjust = Stored("AV_TimingRefAdjust", AV_TimingRefAdjust);
        return AV_TimingRefAdjust ? (slprintf(buffer, size, "%+d LN", AV_TimingRefAdjust), buffer) : "0 LN";
    case 4028:
        AV_TimingRefAdjustH = Stored("AV_TimingRefAdjustH", AV_TimingRefAdjustH);
        return AV_TimingRefAdjustH ? (slprintf(buffer, size, "%+d PX", AV_TimingRefAdjustH), buffer) : "0 PX";
    case 4030:
        SMPTEcomp = Stored("SMPTEcomp", SMPTEcomp);
        return Pick(SMPTEcomp, kSmpte, 3, "UNKNOWN");
    case 4035:
        return OnOff(Stored("EnableLatencyControl", EnableLatencyControl));
    case 4036:
        slprintf(buffer, size, "%d", StandbyDelayTimeSec);
        break;
    case 4040:
        SDI2_Mode = Stored("SDI2_Mode", SDI2_Mode);
        return Pick(SDI2_Mode, kSdi2, 4, "UNKNOWN");
    case 4048:
        return Enable24BitsAudio ? "24" : "20";
    case 4049:
        return EnableVANC == 2 ? "ON-DITHER" : OnOff(EnableVANC);
    case 4050:
        slprintf(buffer, size, "%d", SdiAudChannels);
        break;
    case 4200: {
        const StreamView v = ViewStream();
        size_t at = 0;
        for (const char* text : v.meta)
            if (at + 1 < size)
                at += size_t(splprintf(buffer, size, at, "%s ", text));
        // Every text is followed by a blank, so the length is judged without the blanks: no
        // metadata at all reads "N/A", not ten blanks.
        size_t length = strlen(buffer);
        while (length && buffer[length - 1] == ' ')
            length--;
        if (length < 2)
            return "N/A";
        break;
    }
    case 5001:
        slprintf(buffer, size, "%d", NetworkGetJitter1());
        break;
    case 5101:
        slprintf(buffer, size, "%d", NetworkGetJitter2());
        break;
    case 5013: {
        PosixLock lock(ParamsMux);
        sstrcpy(buffer, TextESampling(StreamFmt.sampling), size);
        break;
    }
    case 5014: {
        const int native = ViewStream().nativeMode;
        if (native != 0xFFFF)
            return TextENativeMode(native);
        PosixLock lock(ParamsMux);
        sstrcpy(buffer, TextEColorSpace(StreamFmt.space), size);
        break;
    }
    case 5113: {
        const int shuffle = ViewStream().netw.shuffle;
        if (shuffle < 2)
            return "OFF";
        slprintf(buffer, size, "%d", shuffle);
        break;
    }
    case 5114: {
        const SNetwTags n = ViewStream().netw;
        if (n.fecType != 1 && n.fecType != 2)
            return "OFF";
        slprintf(buffer, size, "%s %hhd/%hhd", n.fecType == 2 ? "R/S" : "PAR", n.fecDistance, n.fecPackets);
        break;
    }
    case 5116:
        return OnOff(Stored("AUTOJITTER", 0));
    case 5117:
        slprintf(buffer, size, "%d", Stored("AUTOJITTERTIMEOUT", 10));
        break;
    case 7001:
        return "0";
    case 7002:
    case 7003:
    case 7004: {
        const uint32_t a = id == 7002 ? ip_lcd : id == 7003 ? ms_lcd : gw_lcd;
        slprintf(buffer, size, "%d.%d.%d.%d", int(a >> 24), int(a >> 16 & 255), int(a >> 8 & 255), int(a & 255));
        break;
    }
    case 7009:
        slprintf(buffer, size, "%d", IpParams.port);
        break;
    case 8003:
        return OnOff(Stored("UsePSF", 0));
    case 8006:
        return OnOff(Stored("forcergb", 0));
    case 8008:
        return OnOff(Stored("NoDciOutput", 0));
    case 8004:
        return FreezeClean == 0 ? "OFF" : FreezeClean == 1 ? "AT FIRST" : "ALWAYS";
    case 8007:
        slprintf(buffer, size, "%db", Stored("videooutbits", 10));
        break;
    case 8009:
        return Pick(Stored("SDILink", 0), kSdiLink, 4, "N/A");
    case 8015:
        return Pick(OutputScale, kScale, 3, "N/A");
    default:
        break;
    }
    return buffer;
}
