/*
 * Works out the format of the received stream and of its origin from the tags of a frame, and
 * starts a switch when they differ from the current ones. CheckFormatTags drives this: it takes
 * both formats from the tags or has them rebuilt from size, rate and native colour mode, then
 * applies the forced settings and the sample depth. The result is compared with StreamFmt and
 * OriginFmt. A match locks the signal; a difference is saved and either taken over at once in
 * receive-only mode or followed by a restart request. The field order of standard-definition
 * streams is checked on the way.
 */
#include "TransDecoder/Receive/StreamFormat.h"

#include <algorithm>
#include <iterator>

#include "Common/Log.h"
#include "Common/PosixSync.h"
#include "Common/Profile.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/RecvFrame.h"
#include "TransDecoder/Receive/RecvStack.h"

#define NETLOG(level, ...) LogPrint(level, LogTimer(), "NETS", __VA_ARGS__)

// Set to 1 when the tags first match the current format. From then on a change of origin alone
// causes no switch, and file playback ignores further tags.
int SignalWasLocked = 0;

namespace {

constexpr int kPlatformMacos = 3;
constexpr int kPlatformLinux = 8;
constexpr int kNativeUnknown = 0xFFFF;
// Versions below this carry 8-bit samples, the others 10: 3999 gives 8, 4000 gives 10.
constexpr int kCodecVersion10Bit = 4000;

// Origin (colour space, range, transfer) of the native colour modes 4..15.
struct NativeColour {
    EColorSpace space;
    EPixelRange range;
    EOTF eotf;
};
// Indexed by native mode minus NATIVE_REC709L, so the order of rows matters: mode 10 reads row 6,
// Rec.2020 full range with PQ. The assertion below checks only the number of rows.
constexpr NativeColour kNative[12] = {
    {SPACE_REC709, RANGE_NARROW, OTF_UNKNOWN},   // 4 Rec.709 legal
    {SPACE_REC601, RANGE_FULL, OTF_UNKNOWN},     // 5 Rec.601 full
    {SPACE_REC601, RANGE_NARROW, OTF_UNKNOWN},   // 6 Rec.601 legal
    {SPACE_P3D65, RANGE_FULL, OTF_UNKNOWN},      // 7
    {SPACE_P3D63, RANGE_FULL, OTF_UNKNOWN},      // 8
    {SPACE_REC2020, RANGE_FULL, OTF_UNKNOWN},    // 9
    {SPACE_REC2020, RANGE_FULL, OTF_PQ},         // 10
    {SPACE_REC2020, RANGE_FULL, OTF_HLG},        // 11
    {SPACE_P3D65, RANGE_FULL, OTF_PQ},           // 12
    {SPACE_P3D65, RANGE_NARROW, OTF_PQ},         // 13
    {SPACE_REC2020, RANGE_NARROW, OTF_PQ},       // 14
    {SPACE_REC2020, RANGE_NARROW, OTF_HLG},      // 15
};
// the stream's native mode indexes this table once it is inside the enum's range
static_assert(std::size(kNative) == NATIVE_REC2020_HLG_LEGAL - NATIVE_REC709L + 1);

// Broadcast size, scan and views of a stream known only by width, height and rate.
void BroadcastGeometry(VideoFmt& f, int slices)
{
    // Copies of the received values, since the cases overwrite f while still deciding by them.
    const int w = f.width, h = f.height, rate = f.rate;
    switch (h) {
    case 240:
    case 480:
    case 483:
    case 485:
    case 486:
    case 487:
        f.height = 480;
        f.width = std::max(w, 720);
        // For example, 720x486 at 29970 becomes 720x480 interlaced, and the same size at 59940 is
        // progressive.
        f.interlaced = rate <= 30000;
        return;
    case 288:
    case 576:
        f.height = 576;
        f.width = std::max(w, 720);
        f.interlaced = rate <= 25000;
        return;
    case 360:
    case 368:
    case 720:
        f.height = 720;
        f.width = std::max(w, 1280);
        return;
    case 2160:
        f.height = 2160;
        f.width = std::max(w, 3840);
        return;
    default:
        break;
    }
    const bool half = h == 540 || h == 544;
    const bool full = h == 1080 || h == 1088;
    // Must come before the general 1080 case: 3840x1080 is taken as 3840x2160, while 2048x1080
    // goes on below.
    if (full && w > 2048) {
        f.height = 2160;
        f.width = std::max(w, 3840);
        return;
    }
    if (half || full) {
        f.height = 1080;
        // The listed widths are variants of 1920: 1440x1080 at 25000 becomes 1920x1080 interlaced,
        // at 30000 progressive. Any other width becomes 2048 progressive.
        if (w == 960 || w == 1280 || w == 1440 || w == 1920) {
            f.width = 1920;
            f.interlaced = rate >= 25000 && rate <= 29999;
        } else {
            f.width = 2048;
            f.interlaced = false;
        }
        // a stereo pair travels as two half frames
        if ((half && slices == 4) || (full && slices == 8))
            f.viewsMinus1 = 1;
        return;
    }
    // The received size is kept as it is.
    NETLOG(4, "Non Broadcast format %s received", f.Dim().TextDim());
}

void ForcedLog(const char* what, const char* forced, const char* received)
{
    NETLOG(3, "Forced %s %s (received %s)", what, forced, received);
}

bool IsStandardDefinition(const VideoFmt& f) { return VideoTvId(f.width, f.height) == TVID_SD; }

// Field order from the tags of a standard-definition stream; a change is stored and (outside
// receive-only mode) restarts the pipeline.
void AutoFieldOrder(const SInfoTags& tags, const VideoFmt& origin)
{
    // The origin's height stands in when the tags bring none.
    const int height = tags.height > 0 ? tags.height : origin.height;
    const int order = CheckFieldOrder(tags.platform, tags.deinterlace, tags.source, tags.swapFields, height);
    // CheckFieldOrder returns the current order where the tags settle nothing, so those cases end
    // here as well and cause no restart.
    if (order == InvertFields) {
        NETLOG(4, "Field order = %i", order);
        return;
    }
    NETLOG(4, "AUTOMATIC FIELDS ORDER NEED CHANGE: OLD=%d NEW=%d", InvertFields, order);
    InvertFields = order;
    DefSection->SetInt("InvertFields", order);
    if (!RecvOnlyMode)
        AppNeedRestart("InvertFields");
}

}  // namespace

// Returns 0, 2 or the current order. Without a source tag (-1) only the height counts; a
// deinterlaced or low picture gives 0; otherwise platform, source and swap flag decide together.
int CheckFieldOrder(int platform, int deinterlace, int source, int swap, int height)
{
    const int current = InvertFields;
    if (source == -1)
        return height == 540 || height < 480 ? 0 : current;
    if (deinterlace != 0 || height < 480)
        return 0;
    // The two opposite orders: swap 0 gives s = 2 and other = 0, swap 1 gives s = 0 and other = 2.
    const int s = swap <= 0 ? 2 : 0;
    const int other = 2 - s;
    // Source 4 with swap 0 gives 2 on kPlatformMacos but 0 on kPlatformLinux. The default case
    // differs from kPlatformLinux only in source 2, which keeps the current order there.
    switch (platform) {
    case kPlatformMacos:
        return source == 1 || source == 4 || source == 5 ? s : 2;
    case kPlatformLinux:
        return source == 0 || source == 4 ? other : source == 3 ? s : current;
    default:
        return source == 0 || source == 2 || source == 4 ? other : source == 3 ? s : current;
    }
}

// Returns the stream format and fills in origin. Fields start as unknown, the native mode sets
// what it knows, and the gaps are closed first in the origin and then in the stream. The caller
// makes sure that width, height and rate are present.
VideoFmt FormatReconstruct(VideoFmt& origin, const SInfoTags& tags, int slices, EColorSampling sampling)
{
    VideoFmt stream;
    stream.width = tags.width;
    stream.height = tags.height;
    stream.sampling = sampling;
    stream.bits = 8;
    stream.rate = tags.fps;
    stream.encoding = ENCODING_YCC;
    stream.space = SPACE_UNKNOWN;
    // Needs size and rate set, and must precede the defaults below, which go by the adjusted size.
    BroadcastGeometry(stream, slices);
    stream.range = RANGE_UNKNOWN;
    stream.eotf = OTF_UNKNOWN;

    // Without a native mode the sampling alone decides the origin: RGB for 4:4:4, otherwise 4:2:2
    // YCC.
    const bool frame444 = sampling == SAMPLING_444;
    VideoFmt o;
    o.sampling = frame444 ? SAMPLING_444 : SAMPLING_422;
    o.encoding = frame444 ? ENCODING_RGB : ENCODING_YCC;
    o.space = SPACE_UNKNOWN;
    o.range = RANGE_UNKNOWN;
    o.eotf = OTF_UNKNOWN;

    const int native = tags.nativeMode;
    if (native != kNativeUnknown) {
        // Full range holds for the modes handled one by one; the table modes replace it with their
        // own.
        stream.range = RANGE_FULL;
        auto rgb444 = [&o](EColorSpace space, EPixelRange range) {
            o.sampling = SAMPLING_444;
            o.encoding = ENCODING_RGB;
            o.space = space;
            o.range = range;
        };
        switch (native) {
        case NATIVE_DCI_ITC_RGB:
            // The stream stays YCC here although its origin is RGB, so the two differ in encoding
            // and in colour space.
            stream.space = SPACE_REC601;
            rgb444(SPACE_UNKNOWN, RANGE_FULL);
            break;
        case NATIVE_RGB:
            stream.encoding = ENCODING_RGB;
            rgb444(SPACE_UNKNOWN, RANGE_FULL);
            break;
        case NATIVE_XYZ:
            stream.encoding = ENCODING_RGB;
            stream.space = SPACE_XYZ;
            rgb444(SPACE_XYZ, RANGE_FULL);
            break;
        case NATIVE_REC709F:
            if (frame444) {
                stream.space = SPACE_REC709;
                rgb444(SPACE_REC709, RANGE_FULL);
            } else {
                // Both colour spaces stay unknown here and get the default of the picture size.
                o.sampling = SAMPLING_422;
                o.encoding = ENCODING_YCC;
                o.range = RANGE_FULL;
            }
            break;
        default:
            if (native >= NATIVE_REC709L && native <= NATIVE_REC2020_HLG_LEGAL) {
                // Stream and origin get the same colour description, both as RGB.
                const NativeColour& c = kNative[native - NATIVE_REC709L];
                rgb444(c.space, c.range);
                o.eotf = c.eotf;
                stream.encoding = ENCODING_RGB;
                stream.space = c.space;
                stream.range = c.range;
                stream.eotf = c.eotf;
            } else {
                // An unlisted mode is handled like NATIVE_RGB, with the colour space left to the
                // size default.
                NETLOG(4, "Unknown NativeCS: %d", native);
                stream.encoding = ENCODING_RGB;
                stream.space = SPACE_UNKNOWN;
                rgb444(SPACE_UNKNOWN, RANGE_FULL);
            }
            break;
        }
    }

    // defaults by the TV standard of the stream size
    EPixelRange range;
    EColorSpace space;
    switch (VideoTvId(stream.width, stream.height)) {
    case TVID_SD:
        range = RANGE_NARROW;
        // A wide picture gets Rec.709, in keeping with the 1920x1080 origin it is given further
        // down.
        space = tags.wide == 1 ? SPACE_REC709 : SPACE_REC601;
        break;
    case TVID_HD720:
        range = RANGE_NARROW;
        space = SPACE_REC709;
        break;
    case TVID_HD1080:
        range = stream.interlaced ? RANGE_NARROW : RANGE_FULL;
        space = SPACE_REC709;
        break;
    case TVID_DCI2K:
    case TVID_DCI4K:
    case TVID_DCI8K:
        range = RANGE_FULL;
        space = SPACE_P3D65;
        break;
    case TVID_UHD4K:
    case TVID_UHD8K:
        range = RANGE_FULL;
        space = SPACE_REC2020;
        break;
    default:
        range = RANGE_FULL;
        space = SPACE_SRGB;
        break;
    }
    // Logged before the origin is overwritten, so that the message still shows the received value.
    if (ForceRangeInput != RANGE_UNKNOWN && ForceRangeInput != o.range)
        ForcedLog("PixelRange", TextEPixelRange(ForceRangeInput), TextEPixelRange(o.range));
    if (ForceEotf != OTF_UNKNOWN && ForceEotf != o.eotf)
        ForcedLog("TransFunc", TextEOtf(ForceEotf), TextEOtf(o.eotf));
    if (ForceColorSpace != SPACE_UNKNOWN && ForceColorSpace != o.space)
        ForcedLog("ColorSpace", TextEColorSpace(ForceColorSpace), TextEColorSpace(o.space));
    // A forced value wins over the native mode, and that over the size default. A 720x576 stream
    // with no native mode, wide tag or forced setting ends up narrow range, Rec.601 and SDR.
    o.range = ForceRangeInput != RANGE_UNKNOWN ? EPixelRange(ForceRangeInput) : o.range != RANGE_UNKNOWN ? o.range : range;
    o.eotf = ForceEotf != OTF_UNKNOWN ? EOTF(ForceEotf) : o.eotf != OTF_UNKNOWN ? o.eotf : OTF_SDR;
    // a forced colour space is applied by the caller; the origin keeps its own here
    if (ForceColorSpace == SPACE_UNKNOWN && o.space == SPACE_UNKNOWN)
        o.space = space;
    // The stream's gaps are filled from the origin, so this has to follow the lines that settle
    // the origin.
    if (stream.range == RANGE_UNKNOWN)
        stream.range = o.range;
    if (stream.eotf == OTF_UNKNOWN)
        stream.eotf = o.eotf;
    if (stream.space == SPACE_UNKNOWN)
        stream.space = o.space;

    // Only the origin is widened; the stream keeps its standard-definition size. Rate and scan are
    // the same for both.
    const bool wideSd = IsStandardDefinition(stream) && tags.wide == 1;
    o.width = wideSd ? 1920 : stream.width;
    o.height = wideSd ? 1080 : stream.height;
    o.rate = stream.rate;
    o.interlaced = stream.interlaced;
    o.bits = 8;
    o.viewsMinus1 = 0;
    o.alpha = false;
    origin = o;
    return stream;
}

// Returns 1 when a switch was made or asked for, and 0 when the tags are insufficient, ignored or
// bring nothing new.
int CheckFormatTags(SInfoTags& tags, FrameReceived* frame)
{
    // Held to the end, because the comparison and the update of the shared formats must see the
    // same values.
    PosixLock lock(ParamsMux);
    if (TransportType == kTransportFile && SignalWasLocked)
        return 0;
    // Handled before the size checks, so tags that carry only sound still update StreamSnd.
    if (tags.audio.rate && tags.audio.channels) {
        StreamSnd.rate = tags.audio.rate;
        StreamSnd.channels = tags.audio.channels;
        StreamSnd.bits = tags.audio.bits;
        StreamSnd.codec = tags.audio.codec;
        StreamSnd.extra = tags.audio.lowBand;
    }
    const bool sizeTags = tags.width && tags.height && tags.fps;
    const VideoFmt& tagged = tags.streamFmt;
    if (!sizeTags && !(tagged.width && tagged.height))
        return 0;
    VideoFmt stream, origin;
    // Complete format tags take precedence; rebuilding from the size tags is the fallback and
    // needs the frame for its slice count and sampling.
    if (tagged.width && tagged.height && tagged.rate) {
        stream = tagged;
        origin = tags.inputFmt;
    } else if (frame && sizeTags) {
        // a format tag without its rate leaves nothing to rebuild from unless the size tags came
        stream = FormatReconstruct(origin, tags, frame->assembled.sliceCount, frame->assembled.sampling);
    } else {
        return 0;
    }

    // The forced settings go in before the comparison below, so that it sets forced values against
    // forced values and does not report a switch for each frame.
    if (ForceColorSpace != SPACE_UNKNOWN) {
        ForcedLog("ColorSpace", TextEColorSpace(ForceColorSpace), TextEColorSpace(origin.space));
        // With differing encodings, such as a YCC stream of an RGB origin, the stream keeps its
        // own colour space.
        if (origin.encoding == stream.encoding)
            stream.space = EColorSpace(ForceColorSpace);
        origin.space = EColorSpace(ForceColorSpace);
    }
    if (ForceRangeInput != RANGE_UNKNOWN) {
        ForcedLog("PixelRange", TextEPixelRange(ForceRangeInput), TextEPixelRange(origin.range));
        stream.range = origin.range = EPixelRange(ForceRangeInput);
    }
    if (ForceEotf != OTF_UNKNOWN) {
        ForcedLog("TransFunc", TextEOtf(ForceEotf), TextEOtf(origin.eotf));
        stream.eotf = origin.eotf = EOTF(ForceEotf);
    }
    // the codec generation decides the sample depth of both
    stream.bits = origin.bits = tags.version < kCodecVersion10Bit ? 8 : 10;
    // Format tags may leave these unknown; a rebuilt format has them filled already. The stream's
    // value is replaced along with the origin's.
    if (origin.range == RANGE_UNKNOWN)
        stream.range = origin.range = RANGE_FULL;
    if (origin.eotf == OTF_UNKNOWN)
        stream.eotf = origin.eotf = OTF_SDR;
    if (stream.space == SPACE_UNKNOWN)
        stream.space = origin.space;

    // Runs ahead of the comparison, so the field order is followed even while the format stays the
    // same. A wide stream rebuilt with a 1920x1080 origin is passed over.
    if (AutoFields && IsStandardDefinition(origin))
        AutoFieldOrder(tags, origin);

    // A negative value means no wide tag and does not count as a change.
    const bool wideKept = tags.wide < 0 || tags.wide == DefaultWide;
    // Once locked, a differing origin is merely recorded in OriginFmt, provided that the stream
    // format and the wide setting still match.
    if (stream.EqualsTo(StreamFmt) && (origin.EqualsTo(OriginFmt) || SignalWasLocked) && wideKept) {
        OriginFmt = origin;
        if (!SignalWasLocked) {
            NETLOG(6, "Stream %s", stream.TextFull());
            NETLOG(6, "Origin %s", origin.TextFull());
            SignalWasLocked = 1;
        }
        return 0;
    }
    if (!stream.EqualsTo(StreamFmt)) {
        NETLOG(4, "Format SWITCHING from %s", StreamFmt.TextFull());
        NETLOG(4, "Format SWITCHING to   %s", stream.TextFull());
        NETLOG(6, "Otf %i %i", int(StreamFmt.eotf), int(stream.eotf));
    }
    if (!origin.EqualsTo(OriginFmt)) {
        NETLOG(4, "Origin SWITCHING from %s", OriginFmt.TextFull());
        NETLOG(4, "Origin SWITCHING to   %s", origin.TextFull());
    }
    // Updated together with the switch; otherwise the same tag would differ from DefaultWide again
    // on the next frame.
    if (tags.wide >= 0) {
        DefaultWide = tags.wide;
        DefSection->SetInt("Wide", tags.wide);
    }
    OriginFmt = origin;
    SaveStreamFormat(stream, origin);
    // In receive-only mode the new format is taken over on the spot, without a restart.
    if (RecvOnlyMode)
        StreamFmt = stream;
    else
        AppNeedRestart("Format SWITCHING");
    return 1;
}
