// Keys that answer the decoder's state: version, codec, audio levels, Dolby Vision metadata,
// encryption, output, time code, latency and the per-path statistics.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Common/LogLimiter.h"
#include "Common/StrUtils.h"
#include "Common/Version.h"
#include "Dolby/DolbyInfo.h"
#include "Modules/PhpKeyHandlers.h"
#include "Modules/Preview/Preview.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Decode/DecoderThreads.h"
#include "TransDecoder/Output/AVOutput.h"
#include "TransDecoder/Receive/PathStats.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/TzwSync.h"
#include "Video/CodecLibs.h"

namespace {

// Upper bound for the channel loops in KeyAudioLevel, whatever channel count the stream reports.
constexpr int kLevelChannels = 16;

// Codec version and generation of the current stream's settings; 0 when none arrived.
void StreamCodec(unsigned* version, unsigned* generation)
{
    // Version and generation are copied under one lock, so the pair belongs to the same settings.
    // Callers test the generation for 0 to learn that nothing is known.
    PosixLock lock(RecvCS);
    const bool known = Stream.streamId >= 0 && Stream.settingsKnown;
    *version = known ? Stream.netw.version : 0;
    *generation = known ? Stream.netw.generation : 0;
}

// A delay of path n in seconds with two decimals, or "N/A" when unknown.
void DelayText(PhpRequest& r, int ms)
{
    // The unknown marker is tested before the division, or it would be printed as an ordinary
    // number. A delay of 1234 ms reads as "1.23".
    char text[32];
    if (ms == kDelayUnknown)
        r.Text("N/A");
    else
        r.Text((slprintf(text, "%.2f", ms / 1000.0), text));
}

}  // namespace

// The date and time come from the compiler's macros, so they tell when this source file was last
// compiled, not when the program was linked.
bool KeyAppVersion(const KeyRow&, PhpRequest& r)
{
    char text[128];
    slprintf(text, "%s build %s %s", GetVersionShort(), __DATE__, __TIME__);
    r.Text(text);
    return true;
}

// "audiolevels": the channel count and each channel's level; any other key beginning with
// "audiolevel": the highest level.
bool KeyAudioLevel(const KeyRow&, PhpRequest& r)
{
    // Set for either form of the key before the levels are read. Nothing here waits for fresh
    // levels, so this answer uses what AudioLevelStatus holds now.
    AudioLevelsAsked = true;
    int channels;
    {
        // The lock covers the channel count only. The levels are atomics read one by one
        // afterwards, so they may stem from slightly different moments.
        PosixLock lock(ParamsMux);
        channels = StreamSnd.channels;
    }
    channels = channels > kLevelChannels ? kLevelChannels : channels;
    if (strcasecmp(r.key, "audiolevels") != 0) {
        // Starting from 0 gives the answer 0 when there are no channels.
        int highest = 0;
        for (int i = 0; i < channels; ++i)
            highest = std::max(highest, int(AudioLevelStatus[i].load()));
        r.Number(highest);
        return true;
    }
    char text[128];
    // The returned length is the position at which the loop appends. Two channels at levels 30 and
    // 28 give "2:30:28", and no channels give "0".
    size_t at = size_t(slprintf(text, "%d", channels));
    for (int i = 0; i < channels; ++i)
        at += size_t(splprintf(text, sizeof text, at, ":%d", int(AudioLevelStatus[i].load())));
    r.Text(text);
    return true;
}

// Asks the codec library, not the stream, so the answer is the same with or without reception.
// KeyStreamVersion is the counterpart for the stream.
bool KeyCodecVersion(const KeyRow&, PhpRequest& r)
{
    char text[32];
    slprintf(text, "ZOLT%u", ZoltLibVerGen());
    r.Text(text);
    return true;
}

// Answers 1 only for a stream whose codec version the library can't handle. Generation 0 means
// that no settings have come, which counts as no error.
bool KeyCodecError(const KeyRow&, PhpRequest& r)
{
    unsigned version, generation;
    StreamCodec(&version, &generation);
    r.Number(generation != 0 && !ZoltCodecSupported(uint16_t(version)));
    return true;
}

// Only generations 2 to 5 are named, so 3 reads as "ZOLT3". The 0 of a stream without settings
// falls to "UNKNOWN" with the other values.
bool KeyStreamVersion(const KeyRow&, PhpRequest& r)
{
    unsigned version, generation;
    StreamCodec(&version, &generation);
    char text[16];
    if (generation >= 2 && generation <= 5)
        r.Text((slprintf(text, "ZOLT%u", generation), text));
    else
        r.Text("UNKNOWN");
    return true;
}

bool KeyClearLog(const KeyRow&, PhpRequest& r)
{
    r.Text("");
    return true;
}

// Without metadata the name in the key isn't looked at: even DolbyInfo_Present answers "None".
// With metadata, a name that matches nothing returns false, which leaves the key unanswered.
bool KeyDolbyInfo(const KeyRow&, PhpRequest& r)
{
    if (!DolbyInfo_Present.load()) {
        r.Text("None");
        return true;
    }
    // The table holds pointers to the atomics, so a static table still gives current values: each
    // is loaded when its key is asked. A further numeric key needs only a row here.
    static const struct {
        const char* name;
        const std::atomic<int>* value;
    } kNumbers[] = {{"DolbyInfo_Present", &DolbyInfo_Present}, {"DolbyInfo_size", &DolbyInfo_size},
                    {"DolbyInfo_trims", &DolbyInfo_trims},     {"DolbyInfo_pq_min", &DolbyInfo_pq_min},
                    {"DolbyInfo_pq_max", &DolbyInfo_pq_max},   {"DolbyInfo_pq_avg", &DolbyInfo_pq_avg}};
    for (const auto& n : kNumbers)
        if (strcasecmp(r.key, n.name) == 0)
            return r.Number(n.value->load()), true;
    if (strcasecmp(r.key, "DolbyInfo_SourceIP") == 0)
        return r.Text(DolbyInfo_SourceIP), true;
    if (strcasecmp(r.key, "DolbyInfo_SourcePort") == 0)
        return r.Text(DolbyInfo_SourcePort), true;
    return false;
}

// The mode is read under RecvCS, the lock that StreamCodec also takes for the stream's state.
bool KeyEncryptionState(const KeyRow&, PhpRequest& r)
{
    PosixLock lock(RecvCS);
    r.Number(Stream.crypt.Mode());
    return true;
}

bool KeyEncryptionWarn(const KeyRow&, PhpRequest& r)
{
    PosixLock lock(RecvCS);
    r.Text(Stream.crypt.Alarm() ? "1" : "0");
    return true;
}

bool KeyJpegActive(const KeyRow&, PhpRequest& r)
{
    r.Number(int(PreviewGetActivity()));
    return true;
}

bool KeyLatencyInfo(const KeyRow&, PhpRequest& r)
{
    PosixLock lock(TzwSync.mx);
    r.Number(TzwSync.reportedLatencyMs);
    return true;
}

bool KeyOutputStatus(const KeyRow&, PhpRequest& r)
{
    char text[256];
    OutputStatus(text, sizeof text);
    r.Text(text);
    return true;
}

bool KeyOutputCable(const KeyRow&, PhpRequest& r)
{
    r.Number(OutputCable());
    return true;
}

// The format is printed into a local buffer inside the lock, so ParamsMux is already released when
// the answer is written.
bool KeyVideoOutFmt(const KeyRow&, PhpRequest& r)
{
    char text[256];
    {
        PosixLock lock(ParamsMux);
        OutputFmt.PrintMean(text, sizeof text);
    }
    r.Text(text);
    return true;
}

// The BCD time code of the frame that last started on the video output; none (no output, or no
// time code) reads as 4294967295, or as an empty text.
bool KeyTimecode(const KeyRow&, PhpRequest& r)
{
    // Only output 0 is answered here; a value that isn't a number also reads as 0. Any other
    // output returns false, whereas KeyTimecodeText answers it with an empty text.
    if (atoi(r.value) != 0)
        return false;
    r.Number(uint32_t(DecoderLastTimecode()));
    return true;
}

bool KeyTimecodeText(const KeyRow&, PhpRequest& r)
{
    // All bits set marks a missing time code. Another output than 0 is given the same mark, so
    // both cases leave the text empty.
    const uint32_t tc = atoi(r.value) == 0 ? uint32_t(DecoderLastTimecode()) : 0xFFFFFFFFu;
    char text[16] = "";
    // Each byte holds two decimal digits in BCD, so printing it in hex shows them unchanged:
    // 0x10203015 becomes "10:20:30:15".
    if (tc != 0xFFFFFFFFu)
        slprintf(text, "%02X:%02X:%02X:%02X", unsigned(tc >> 24 & 255), unsigned(tc >> 16 & 255),
                 unsigned(tc >> 8 & 255), unsigned(tc & 255));
    r.Text(text);
    return true;
}

bool KeyStatsCount(const KeyRow&, PhpRequest& r)
{
    r.Number(GetInterfacesAmt());
    return true;
}

// The path number comes from the value and the wanted figure from the rest of the key. A figure
// not in the chain answers "N/A" and still counts as handled.
bool KeyStatsPath(const KeyRow&, PhpRequest& r)
{
    const int n = atoi(r.value);
    // The key must begin with this prefix, as the pointer is advanced by its length without a
    // test.
    const char* what = r.key + strlen("stats_int_");
    char text[kPathProviderSize + 16];
    if (strcmp(what, "status") == 0) {
        static const char* const kStatus[] = {"INVALID", "ON", "OFF"};
        // The range test keeps the status inside the three-entry table; anything outside it reads
        // as "NONE".
        const int status = GetInterfaceStatus(n);
        r.Text(status >= 0 && status <= 2 ? kStatus[status] : "NONE");
    } else if (strcmp(what, "name") == 0) {
        GetInterfaceName(n, text, sizeof text);
        r.Text(text);
    } else if (strcmp(what, "provider") == 0) {
        GetInterfaceProvider(n, text, sizeof text);
        r.Text(text);
    } else if (strcmp(what, "ip") == 0) {
        GetInterfaceIP(n, text, sizeof text);
        r.Text(text);
    } else if (strcmp(what, "bitarte") == 0) {
        r.Number(GetInterfaceBitrate(n));
    } else if (strcmp(what, "delay") == 0) {
        DelayText(r, GetInterfaceDelay(n));
    } else if (strcmp(what, "maxdelay") == 0) {
        DelayText(r, GetInterfaceMaxDelay(n));
    } else if (strcmp(what, "loss") == 0) {
        int packets = 0;
        const int lost = GetInterfaceLoss(n, &packets);
        // A path that has counted no packets has no loss figure.
        if (packets <= 0) {
            r.Text("N/A");
        } else {
            // The conversion to double comes before the division, which would otherwise cut the
            // share to a whole number. 3 lost of 200 packets give "1.50 (3)", and none lost gives
            // "0.00" without a count.
            const int at = slprintf(text, "%.2f", double(lost) / packets * 100.0);
            if (lost > 0)
                splprintf(text, sizeof text, size_t(at), " (%d)", lost);
            r.Text(text);
        }
    } else {
        r.Text("N/A");
    }
    return true;
}
