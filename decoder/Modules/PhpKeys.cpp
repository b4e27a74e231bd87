// The key table: every key the control port answers, in the order the table is searched.
#include "Modules/PhpKeys.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Common/Log.h"
#include "Common/LogLimiter.h"
#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "Modules/PhpPaths.h"
#include "Modules/PhpKeyHandlers.h"
#include "Modules/PhpSender.h"
#include "Modules/Preview/Preview.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"

namespace {

}  // namespace

// Profile text of the row's key (cut at 255 characters).
bool GetStored(const KeyRow& row, PhpRequest& r)
{
    char text[256];
    // The row's default goes in with the lookup, so a get of "port" with nothing stored answers
    // "1770". The answer is the profile text, which can differ from the running value until a
    // restart.
    r.Text(DefSection->GetStr(row.prof, text, row.def));
    return true;
}

// Stores the value as sent, assigns the running value, restarts when the row says so.
bool Stored(const KeyRow& row, PhpRequest& r)
{
    if (r.kind == kPhpGet)
        return GetStored(row, r);
    // Read before the write and the assignment below: StoredTargetPort reads the profile itself,
    // so taken after SetStr it would give the new port, and a changed port would ask for no
    // restart.
    const int previous = row.current ? row.current() : 0;
    // atoi gives 0 for empty or non-numeric text. The number serves only apply and the comparison,
    // while the profile keeps the text, so "0.005" is stored whole although it counts as 0 here.
    const int value = atoi(r.value);
    DefSection->SetStr(row.prof, r.value);
    if (row.apply)
        row.apply(value);
    // A row without current restarts on each set, even of the same value. With one, a set of
    // "port" to 1770 while 1770 is stored asks for nothing, and 1771 asks for the restart.
    if (row.restart && (!row.current || value != previous))
        AppNeedRestart(row.restart);
    r.Text("DONE");
    return true;
}

// A path the output set-up reads later: a regular file of bounded size (or a folder for
// "BannerPath"), or empty for none; anything else is refused and not stored.
namespace {

// Checks the path before handing over to Stored. A refusal also returns true, because "ERR" is the
// finished answer and PhpKeyTable must not pass the request on.
bool StoredPath(const KeyRow& row, PhpRequest& r)
{
    // Only a set with text is checked: a get must still answer when the stored file has since
    // gone, and an empty value is how a client clears the path.
    if (r.kind == kPhpSet && *r.value) {
        const bool folder = strcasecmp(row.name, "BannerPath") == 0;
        if (folder ? !PhpIsFolder(r.value) : PhpCheckFilePath(r.value) != kPathUsable) {
            LOG_LIMITED(4, "PHPP", "%s refused: not a %s", row.name, folder ? "folder" : "regular file of bounded size");
            r.Text("ERR");
            return true;
        }
    }
    return Stored(row, r);
}

// Gives the "port" row its comparison value from the profile. The 1770 must agree with the row's
// default text, or a first set of the default port would ask for a restart.
int StoredTargetPort() { return DefSection->GetInt("TargetPort", 1770); }

// apply needs a plain function pointer, which a member function is not. WaitConnection reads the
// mode for each connection, so a set takes effect from the next one without a restart.
void SetAccessMode(int mode) { php_server.SetAccessMode(mode); }

void SetSmallJpegQuality(int q) { PreviewSetQuality(PREV_JPEG_SMALL, q); }
void SetFullJpegQuality(int q) { PreviewSetQuality(PREV_JPEG_FULL, q); }

// Makes an apply function that assigns one variable. The lambda captures nothing, which is what
// lets it convert to a function pointer, so var must be a global or static, not a local.
#define RUN(var) [](int v) { var = v; }

// Rows are searched from the top and the first handler to return true ends the search. A prefix
// row is offered every longer key that begins with its name, so an exact key such as
// "audiolevel_x" would have to stand above "audiolevel". Fields are filled by position, hence the
// nullptr and "" fillers in rows that set only ops or prefix. Two names may share a profile key:
// "system" and "systemname" read and write the same entry.
const KeyRow kTable[] = {
    // a
    {"action", KeyAction},
    {"app_version", KeyAppVersion},
    {"audiolevel", KeyAudioLevel, nullptr, "", nullptr, nullptr, nullptr, kGet, true},
    {"av_sync", Stored, "AV_SyncAdjust", "0", RUN(AV_SyncAdjust)},
    {"autojittertimeout", Stored, "AUTOJITTERTIMEOUT", "10", nullptr, "PHP: AUTOJITTERTIMEOUT"},
    {"AudioOrder", Stored, "AudioOrder", "", nullptr, "PHP: AudioOrder"},
    {"anyport", Stored, "RandomizeUDP", "0", nullptr, "PHP: RandomizeUDP"},
    // b
    {"BannerFile", StoredPath, "BannerFile", "", nullptr, "PHP: BannerFile"},
    {"BannerPath", StoredPath, "BannerPath", "", nullptr, "PHP: BannerPath"},
    // c
    {"codec_version", KeyCodecVersion},
    {"codec_error", KeyCodecError},
    {"closed_caption", Stored, "EnableCCOutput", "1", RUN(EnableCCOutput)},
    {"clearlog", KeyClearLog},
    {"CdiPort", Stored, "CdiPort", "5000", nullptr, "PHP: CDI Port"},
    {"CdiAddr", Stored, "CdiAddr", "", nullptr, "PHP: CDI Addr"},
    {"CdiDstPort", Stored, "CdiDstPort", "5000", nullptr, "PHP: CDI Port"},
    {"CdiDstAddr", Stored, "CdiDstAddr", "", nullptr, "PHP: CDI Addr"},
    // d
    {"DolbyInfo", KeyDolbyInfo, nullptr, "", nullptr, nullptr, nullptr, kBoth, true},
    {"DolbyTunneling", KeyDolbyTunneling},
    {"DolbyUHDonly", Stored, "DolbyUHDonly", "1"},
    {"DisableDownmix", Stored, "DisableDownmix", "0", nullptr, "PHP: DisableDownmix"},
    {"DownmixType", Stored, "SwapRC", "0", nullptr, "PHP: DownmixType"},
    {"DownmixForce", Stored, "DownmixForce", "0", nullptr, "PHP: DownmixForce"},
    // e
    {"EncryptionKey", KeyEncryptionKey},
    {"EncryptionState", KeyEncryptionState, nullptr, "", nullptr, nullptr, nullptr, kGet},
    {"EncryptionWarn", KeyEncryptionWarn, nullptr, "", nullptr, nullptr, nullptr, kGet},
    {"EnableMulticastIP", KeyEnableMulticast},
    {"enable_24bits", Stored, "Enable24BitsAudio", "1", RUN(Enable24BitsAudio), "PHP: Enable24BitsAudio"},
    {"EnableCalMAN", Stored, "EnableCalMAN", "0", nullptr, "PHP: EnableCalMAN"},
    {"EnableATC", Stored, "EnableATC", "1", nullptr, "PHP: EnableATC"},
    // f
    {"forcergb", Stored, "forcergb", "0"},
    {"ForceResolution", Stored, "ForceResolution", "0", nullptr, "PHP: ForceResolution", [] { return ForceResolution; }},
    {"ForceFPS", Stored, "ForceFPS", "0", nullptr, "PHP: ForceFPS", [] { return ForceFps; }},
    {"ForceLaced", Stored, "ForceLaced", "-1", nullptr, "PHP: ForceLaced", [] { return ForceLaced; }},
    {"ForceColorSpace", Stored, "ForceColorSpace", "0"},
    {"ForceRangeInput", Stored, "ForceRangeInput", "-1"},
    {"ForceTransFunc", Stored, "ForceTransFunc", "-1"},
    {"ForceNoMeta", Stored, "ForceNoMeta", "0", RUN(ForceNoMeta)},
    {"ForceDolbyMin", Stored, "ForceDolbyMin", "0.01"},
    {"ForceDolbyMax", Stored, "ForceDolbyMax", "2935"},
    {"ForceDolbyAvg", Stored, "ForceDolbyAvg", "14"},
    {"ForceMasterMax", Stored, "ForceMasterMax", "4000"},
    {"ForceMasterMin", Stored, "ForceMasterMin", "0.005"},
    {"Freeze", Stored, "Freeze", "0", RUN(FreezeClean)},
    // h
    {"HDR_HDMI", Stored, "HDR_HDMI", "0"},
    {"horizontal_ref", Stored, "AV_TimingRefAdjustH", "0", RUN(AV_TimingRefAdjustH)},
    // i
    {"InvertFields", Stored, "InvertFields", "2", RUN(InvertFields), "PHP: InvertFields"},
    {"IpMode", KeyIpMode},
    {"IpStop", KeyIpStop},
    {"IpLiveConn", KeyIpLiveConn},
    {"IpLiveProto", KeyIpLiveProto},
    {"IpSession", KeyIpSession},
    // j
    {"jpegisactive", KeyJpegActive},
    {"jpegsdq", Stored, "JpegSmallQ", "70", SetSmallJpegQuality},
    {"jpeghdq", Stored, "JpegFullQ", "80", SetFullJpegQuality},
    {"jitter", KeyJitter},
    {"jitter2", KeyJitter},
    // l
    {"LUT_3d1_file", KeyLutFile, "LUT_3d1_file"},
    {"LUT_3d2_file", KeyLutFile, "LUT_3d2_file"},
    {"LUT_1d1_file", KeyLutFile, "LUT_1d1_file"},
    {"LUT_fc_file", KeyLutFile, "LUT_fc_file"},
    {"logging", KeyLogging, "LOG", "0"},
    {"latency", KeyLatency, "EnableLatencyControl", "1"},
    {"LatencyInfo", KeyLatencyInfo, nullptr, "", nullptr, nullptr, nullptr, kGet},
    // m
    {"MulticastIP", Stored, "MulticastIP", "224.1.1.1"},
    // n
    {"NTSCJ", Stored, "NTSCJ", "0", RUN(NTSCJ)},
    {"NoDciOutput", Stored, "NoDciOutput", "0", nullptr, "PHP: NoDciOutput"},
    // o
    {"OutputStatus", KeyOutputStatus},
    {"OutputCable", KeyOutputCable},
    {"OutputDriver", KeyOutputDriver, "OutputDriver", "AUTO"},
    {"OutputScaling", Stored, "OutputScaling", "2", nullptr, "PHP: OutputScaling", [] { return OutputScale; }},
    // p
    {"port", Stored, "TargetPort", "1770", nullptr, "PHP: TargetPort", StoredTargetPort},
    {"PreviewLut", Stored, "PreviewLut", "0", nullptr, "PHP: PreviewLut"},
    {"PreviewEnable", Stored, "PreviewEnable", "1", nullptr, "PHP: PreviewEnable"},
    // r
    {"RemoteModePHP", Stored, "RemoteModePHP", "2", SetAccessMode},
    // s
    {"systemname", Stored, "systemname", "UndefinedSystemName"},
    {"system", Stored, "systemname", "UndefinedSystemName"},
    {"systemlocation", Stored, "systemlocation", "UndefinedSystemLocation"},
    {"systemserial", Stored, "systemserial", "UndefinedSystemSerial"},
    {"SDILink", Stored, "SDILink", "0"},
    {"SecondIP", Stored, "SecondIP", ""},
    {"standby_video", Stored, "EnableStandByImage", "1", RUN(EnableStandByImage)},
    {"show_audio", Stored, "ShowAudioLevel", "0", RUN(ShowAudioLevel)},
    {"sdi_aud_channels", Stored, "SdiAudChannels", "6", RUN(SdiAudChannels), "PHP: SdiAudChannels"},
    {"session", KeySession},
    {"stream_version", KeyStreamVersion},
    {"show_timer", KeyShowTimer},
    {"ShowTextInfo", Stored, "ShowTextInfo", "0", RUN(ShowTextInfo)},
    {"stats_num_int", KeyStatsCount},
    {"stats_int_", KeyStatsPath, nullptr, "", nullptr, nullptr, nullptr, kBoth, true},
    // t ("TZW" stands here so that its own first letter finds it)
    {"TZW", Stored, "TZW", "0", RUN(EnableTZW)},
    {"timecode", KeyTimecode},
    {"timecodetext", KeyTimecodeText},
    {"TestSound", KeyTestSound},
    // u
    {"UsePSF", Stored, "UsePSF", "0"},
    // v
    {"videooutbits", Stored, "videooutbits", "10"},
    {"videooutrange", Stored, "videooutrange", "-1"},
    {"videooutmatrix", Stored, "videooutmatrix", "0"},
    {"vertical_ref", Stored, "AV_TimingRefAdjust", "0", RUN(AV_TimingRefAdjust)},
    {"vanc", Stored, "EnableVANC", "0", nullptr, "PHP: EnableVANC"},
    {"videooutfmt", KeyVideoOutFmt, nullptr, "", nullptr, nullptr, nullptr, kGet},
    {"VANC_DID_0", Stored, "VANC_DID_0", "0"},
    {"VANC_DID_1", Stored, "VANC_DID_1", "0"},
    {"VANC_DID_2", Stored, "VANC_DID_2", "0"},
    {"VANC_DID_3", Stored, "VANC_DID_3", "0"},
    {"VANC_LINE_0", Stored, "VANC_LINE_0", "0"},
    {"VANC_LINE_1", Stored, "VANC_LINE_1", "0"},
    {"VANC_LINE_2", Stored, "VANC_LINE_2", "0"},
    {"VANC_LINE_3", Stored, "VANC_LINE_3", "0"},
    // w
    {"WatermarkFile", StoredPath, "WatermarkFile", ""},
};

#undef RUN

bool Matches(const KeyRow& row, const char* key)
{
    // A prefix row compares just its own length: "stats_int_" has 10 characters, so "stats_int_3"
    // matches it, while "stats_num_int" does not. Without prefix the whole key must agree, which
    // keeps "jitter" from taking "jitter2".
    return row.prefix ? strncasecmp(key, row.name, strlen(row.name)) == 0 : strcasecmp(key, row.name) == 0;
}

}  // namespace

bool PhpKeyTable(PhpRequest& r)
{
    const uint8_t op = r.kind == kPhpGet ? kGet : kSet;
    for (const KeyRow& row : kTable) {
        // ops is a bit mask: a set of "LatencyInfo" gives kGet & kSet, 1 & 2 = 0, so the row is
        // passed over and the request leaves the table unanswered.
        if (!(row.ops & op) || !Matches(row, r.key))
            continue;
        // Tested on the key as asked, not on the row's name, as a prefix row covers many keys. It
        // must come before the handler, because some handlers act even on a get. Sets from
        // read-only peers were refused in MessageReceived.
        if (r.readOnly && PhpRefusedReadOnly(r.key)) {
            r.Text("unsupported");
            return true;
        }
        // A handler that declines does not end the search: later rows are still tried.
        if (row.handler(row, r))
            return true;
    }
    return false;
}
