#include "Transport/StreamTags.h"

#include <atomic>
#include <cstring>

#include "Common/AudioFmt.h"
#include "Common/LeBytes.h"
#include "Common/Log.h"
#include "Common/StrUtils.h"
#include "Transport/TagList.h"

#define TAGLOG(...) LogPrint(3, LogTimer(), "NETS", __VA_ARGS__)

const char* BUFFER_TAG_Platform(uint8_t code)
{
    static const char* const names[] = {"UNKNOWN", "WIN32", "WIN64",   "MACOS",   "UNKNOWN",
                                        "WINCE",   "IPHONE", "ANDROID", "LINUX"};
    return code < sizeof names / sizeof names[0] ? names[code] : "UNKNOWN";
}

namespace {

// Reads the first width bytes of a tag value of at least that length, little-endian.
bool TagValue(const StreamTag& t, unsigned width, uint32_t* out)
{
    if (t.length < width)
        return false;
    uint32_t v = 0;
    for (unsigned i = width; i-- > 0;)
        v = v << 8 | t.value[i];
    *out = v;
    return true;
}

uint8_t At(const uint8_t* p, size_t length, size_t offset, uint8_t missing)
{
    return offset < length ? p[offset] : missing;
}

uint16_t At16(const uint8_t* p, size_t length, size_t offset)
{
    return offset + 2 <= length ? RdLe16(p + offset) : 0;
}

std::atomic<TagsVrModeHandler> VrModeHandler{nullptr};
std::atomic<TagsCodecCheck> CodecCheck{nullptr};

}  // namespace

void TagsSetVrModeHandler(TagsVrModeHandler handler) { VrModeHandler = handler; }

void TagsSetCodecCheck(TagsCodecCheck check) { CodecCheck = check; }

void SNetwTags::UpdateNetw(const void* payload, size_t length, bool log)
{
    memset(this, 0, sizeof *this);
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    if (!p)
        length = 0;
    bufferKB = At16(p, length, 0);
    bufferTime = At16(p, length, 2);
    if (bufferTime == 0)
        bufferTime = 100;
    bitrate = At16(p, length, 4);
    fecType = At(p, length, 6, 0);
    fecDistance = At(p, length, 7, 0);
    fecPackets = At(p, length, 8, 0);
    shuffle = At(p, length, 9, 1);
    if (shuffle == 0)
        shuffle = 1;
    version = 3000;
    vbrMs = 10u * bufferTime;
    uint32_t totalBitrate = 0;

    if (log) {
        TAGLOG("TAG v.1 BuffSize: %huKB | BuffTime:%.2fs | Bitrate:%huKbps", bufferKB, bufferTime / 100.0, bitrate);
        if (fecType)
            TAGLOG("TAG FEC - %s (%hhu+%hhu)*%hhu", fecType == 1 ? "XOR" : "ERS", fecDistance, fecPackets, shuffle);
        else
            TAGLOG("TAG FEC - Disabled");
    }

    CTagList list(p, length);
    StreamTag t;
    uint32_t v;
    while (list.Next(t)) {
        switch (t.id) {
        case 0x30:
            if (TagValue(t, 4, &v)) {
                startTime = v;
                if (log)
                    TAGLOG("TAG Encoder Start Time=%u", v);
            }
            break;
        case 0x72:
            if (TagValue(t, 2, &v)) {
                version = v < 1000 ? 3000 : uint16_t(v);
                const TagsCodecCheck check = CodecCheck;
                if (log && check)
                    TAGLOG("TAG Version v.%.3f - %s", version / 1000.0, check(version) ? "OK" : "INCOMPATIBLE");
                else if (log)
                    TAGLOG("TAG Version v.%.3f", version / 1000.0);
            }
            break;
        case 0xA4:
            if (TagValue(t, 2, &v)) {
                minJitter1 = int32_t(v);
                minJitter1Given = 1;
                if (log)
                    TAGLOG("TAG Min JITTER1 %d", minJitter1);
            }
            break;
        case 0xA5:
            if (TagValue(t, 2, &v)) {
                minJitter2 = int32_t(v);
                if (log)
                    TAGLOG("TAG Min JITTER2 %d", minJitter2);
            }
            break;
        case 0xA8:
            if (TagValue(t, 2, &v)) {
                uint32_t diff = v > vbrMs ? v - vbrMs : vbrMs - v;
                if (v == 0 || diff > 19) {
                    if (log)
                        LogPrint(4, LogTimer(), "NETS", "TAG VBR %hums - BAD value, ignored", uint16_t(v));
                    break;
                }
                vbrMs = v;
                if (log)
                    TAGLOG("TAG VBR %ums", v);
                if (t.length >= 5) {
                    totalBitrate = RdLe24(t.value + 2);
                    if (log)
                        TAGLOG("TAG TBR %uKbps", totalBitrate);
                }
            }
            break;
        case 0xB1:
            if (TagValue(t, 1, &v)) {
                encryption = int32_t(v);
                if (log)
                    TAGLOG("TAG ENCRYPT = %hhu", uint8_t(v));
            }
            break;
        default:
            break;
        }
    }
    generation = uint16_t(version / 1000);
    bufferBytes = bufferKB ? bufferKB * 1024u : 1u;
    bufferSeconds = vbrMs / 1000.0;
    estBitrate = totalBitrate ? totalBitrate : uint32_t(bufferKB * 8000ull / vbrMs);
}

void SInfoTags::Clear()
{
    valid = 0;
    platform = 0;
    version = 0;
    codecFlags = 0;
    inputFmt = VideoFmt();
    streamFmt = VideoFmt();
    fps = 0;
    width = 0;
    height = 0;
    wide = -1;
    source = -1;
    swapFields = -1;
    deinterlace = -1;
    nativeMode = 0xFFFF;
    vrMode = 0;
    audioOnly = 0;
    audio = AudioCfg();
    abn = 0;
    abnLatency = 0;
    abnBitrate = 0;
    abnTimeLeft = 0;
}

void SInfoTags::UpdateInfo(const void* payload, size_t length, bool log)
{
    Clear();
    CTagList list(payload, payload ? length : 0);
    StreamTag t;
    uint32_t v;
    bool vrGiven = false;
    while (list.Next(t)) {
        switch (t.id) {
        case 0x21:
        case 0x22:
        case 0x23:
        case 0x27:
            if (TagValue(t, 1, &v)) {
                static const char* const fmt[] = {"TAG VIDEO SOURCE %d", "TAG SWAP FIELDS %d", "TAG DEINTERLACE %d"};
                int32_t* field = t.id == 0x21 ? &source : t.id == 0x22 ? &swapFields : t.id == 0x23 ? &deinterlace : &wide;
                *field = int32_t(v);
                if (log)
                    TAGLOG(t.id == 0x27 ? "TAG Wide=%d" : fmt[t.id - 0x21], *field);
            }
            break;
        case 0x25:
            if (TagValue(t, 2, &v)) {
                height = int32_t(v);
                if (log)
                    TAGLOG("TAG VIDEO RES H %d", height);
            }
            break;
        case 0x26:
            if (TagValue(t, 2, &v)) {
                width = int32_t(v);
                if (log)
                    TAGLOG("TAG VIDEO RES W %d", width);
            }
            break;
        case 0x70:
            if (TagValue(t, 2, &v)) {
                fps = int32_t(v * 10);
                if (log)
                    TAGLOG("TAG FPS @%.2f", v / 100.0);
            }
            break;
        case 0x71:
            if (TagValue(t, 1, &v)) {
                platform = int32_t(v);
                if (log)
                    TAGLOG("TAG OS: %s", BUFFER_TAG_Platform(uint8_t(v)));
            }
            break;
        case 0x72:
            if (TagValue(t, 2, &v)) {
                version = int32_t(v);
                if (log)
                    TAGLOG("TAG Version=%.3f", v / 1000.0);
            }
            break;
        case 0xA0:
            if (TagValue(t, 1, &v)) {
                abn = int32_t(v);
                if (log)
                    TAGLOG("TAG ABN %d", abn);
            }
            break;
        case 0xA1:
        case 0xA2:
        case 0xA3:
            if (TagValue(t, 2, &v)) {
                static const char* const fmt[] = {"TAG ABN_LATENCY %d", "TAG ABN BITRATE %d", "TAG ABN TIME_LEFT%d"};
                int32_t* field = t.id == 0xA1 ? &abnLatency : t.id == 0xA2 ? &abnBitrate : &abnTimeLeft;
                *field = int32_t(v);
                if (log)
                    TAGLOG(fmt[t.id - 0xA1], *field);
            }
            break;
        case 0xA6:
            if (TagValue(t, 1, &v)) {
                audioOnly = int32_t(v);
                if (log)
                    TAGLOG("TAG AUDIO ONLY %d", audioOnly);
            }
            break;
        case 0xB0:
            if (TagValue(t, 1, &v)) {
                vrMode = int32_t(v);
                vrGiven = true;
                if (log)
                    TAGLOG("TAG VR %x", unsigned(v));
            }
            break;
        case 0xB2:
            if (TagValue(t, 1, &v)) {
                nativeMode = v == 20 ? 0xFFFF : int32_t(v);
                if (log)
                    TAGLOG("TAG NATIVE COLOR SPACE %d %s", nativeMode, TextENativeMode(nativeMode));
            }
            break;
        case 0xB4:
            if (TagVideoFmtUnpack(t.value, t.length, streamFmt, inputFmt) && log) {
                TAGLOG("TAG FORMAT STREAM %s", streamFmt.TextFull());
                TAGLOG("TAG FORMAT INPUT  %s", inputFmt.TextFull());
            }
            break;
        case 0xB5:
            if (AudioCfgUnpack(t.value, t.length, audio) && log)
                TAGLOG("TAG SNDFMT %ux%u %s%s", unsigned(audio.channels), unsigned(audio.rate),
                       TextECodec(audio.codec), audio.lowBand ? "-LB" : "");
            break;
        case 0xB6: {
            uint64_t flags = 0;
            for (unsigned i = t.length < 8 ? t.length : 8; i-- > 0;)
                flags = flags << 8 | t.value[i];
            codecFlags = flags;
            if (log)
                TAGLOG("TAG CODEC FLAGS %llXh", static_cast<unsigned long long>(flags));
            break;
        }
        default:
            break;
        }
    }
    if (abn == 0)
        abnLatency = abnBitrate = abnTimeLeft = 0;
    valid = 1;
    if (vrGiven)
        if (TagsVrModeHandler handler = VrModeHandler.load())
            handler(vrMode);
}

const char* const SMetaTags::Names[META_FIELDS] = {"Title",    "Location", "Connectivity", "Reporter",
                                                   "Producer", "Network1", "Network2",     "Network3",
                                                   "GPS_X",    "GPS_Y",    "Encoder_IP"};

int SMetaTags::FieldOf(uint8_t id)
{
    if (id >= 0x91 && id <= 0x9A)
        return id - 0x91;
    return id == 0x9F ? 10 : -1;
}

void SMetaTags::UpdateMeta(const void* payload, size_t length, bool log)
{
    CTagList list(payload, payload ? length : 0);
    StreamTag t;
    while (list.Next(t)) {
        int field = FieldOf(t.id);
        if (field < 0)
            continue;
        char value[META_TEXT];
        memcpy(value, t.value, t.length);  // at most 255 bytes
        value[t.length] = 0;
        if (log && strcmp(value, text[field]) != 0)
            TAGLOG("TAG METADATA %s:   %s", Names[field], value);
        memcpy(text[field], value, size_t(t.length) + 1);
    }
}
