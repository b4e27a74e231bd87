/*
 * Gives a band packer its Dolby Vision metadata, either woven into the pixels row by row or laid
 * into a finished RGB picture. The tunnel path first turns the frame's metadata block, or defaults
 * when there is none, into packets. It then hands what is left of them from one write to the next,
 * so rows must go out top to bottom. The other path runs on rows already written and may replace
 * the start of the first one. Both fetch the block through the converter hooks and both update the
 * shared DolbyInfo state.
 */
#include "Convert/BandDolby.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Common/ColorMath.h"
#include "Common/LogLimiter.h"
#include "Convert/ConvertHooks.h"
#include "Convert/DolbyTunnel.h"
#include "Dolby/DolbyBlock.h"
#include "Dolby/DolbyEmbed.h"
#include "Dolby/DolbyInfo.h"
#include "Dolby/DolbyPacket.h"

namespace {
constexpr const char* kTag = "OUTC";
constexpr size_t kPacketBytes = 36096;  // every packet of the largest block, three times
constexpr size_t kMinDynamic = 100;     // fewer extracted bytes carry no content-mapping record

// Metadata taken out of a packed line of the frame in work (kind 1): the bytes read, 0 when none.
size_t ExtractFromLine(const ConvertDolbyBlock& block, int width, std::vector<uint8_t>& bytes)
{
    // A line of exactly 4 bytes per pixel is read as 10-bit, any other length as 12-bit: at width
    // 1920, 7680 bytes mean 10.
    const int bits = block.length == 4u * uint32_t(width) ? 10 : 12;
    int version = 0;
    const size_t size = DolbyGetPacketDataSizeRaw(block.data, block.length, bits, &version);
    bytes.resize(size);
    return size ? DolbyExtractBytes(bytes.data(), size, block.data, block.length, bits) : 0;
}

// The metadata block the first band embeds, as packets in buffer; the bytes to embed.
size_t TunnelMetadata(const VideoFrame& band, uint8_t* buffer)
{
    const ConvertHooks& hooks = ConvHooks();
    ConvertDolbyBlock block;
    const bool inWork = hooks.dolbyFrameBlock && hooks.dolbyFrameBlock(&block) && block.data;
    ConvertDolbyDefaults d;
    if (hooks.dolbyDefaults)
        hooks.dolbyDefaults(&d);
    std::vector<uint8_t> bytes;
    // Stays null while a branch builds its result in bytes; kind 3 points it at the block itself,
    // which is packetized without a copy here.
    const uint8_t* data = nullptr;
    size_t length = 0;
    if (!inWork || block.length == 0 || block.kind < 1 || block.kind > 3) {
        d.hdr.space = d.forceSpace ? EColorSpace(d.forceSpace) : d.origin.space ? d.origin.space : SPACE_P3D65;
        VideoFmt fmt = band;
        // An RGB band is announced as full-range 12-bit Rec. 2020 whatever its own format says;
        // any other band keeps its format and gets a space only if it has none.
        if (fmt.encoding == ENCODING_RGB)
            fmt.space = SPACE_REC2020, fmt.range = RANGE_FULL, fmt.bits = 12;
        else if (fmt.space == SPACE_UNKNOWN)
            fmt.space = SPACE_REC2020;
        DolbyCreateFormatData(bytes, fmt, d.hdr, ConvDolbyOutput() == 4, false);
        DolbyInfo_Present = 0;
    } else if (block.kind == 1) {
        std::vector<uint8_t> record;
        const size_t count = ExtractFromLine(block, band.width, record);
        // A record too short for content mapping is not used at all: the frame gets the static
        // description and is marked as having no Dolby data.
        if (count < kMinDynamic) {
            DolbyCreateStaticData(bytes);
            DolbyInfo_Present = 0;
        } else {
            DolbyInfoUpdateCMU(record.data(), count);
            DolbyCreateDynamicData(bytes, record.data(), count, d.origin, band.encoding, false);
        }
    } else if (block.kind == 2) {
        DolbyInfoUpdateCMU(block.data, block.length);
        DolbyCreateDynamicData(bytes, block.data, block.length, d.origin, band.encoding, false);
    } else {
        DolbyInfoUpdateHdmi(block.data, block.length);
        data = block.data, length = block.length;
    }
    if (!data)
        data = bytes.data(), length = bytes.size();
    return DolbyPacketizeData(data, length, buffer, kPacketBytes, 3);
}

// Black of the band's range: luma-or-RGB, and the chroma middle for YCbCr.
void FillBlack(const VideoFrame& band, std::vector<uint16_t>& y, std::vector<uint16_t>& c, int samples)
{
    ColorComponentRange r;
    r.SetYRGB(band.bits, band.range, 0, false);
    const int luma = r.low;
    r.SetCbCr(band.bits, band.range, 0, false);
    // An RGB band has no chroma, so its other two planes get the same black as the first; for
    // YCbCr, limits of 16 and 240 would give 128.
    const int chroma = band.encoding == ENCODING_YCC ? (r.low + r.high) / 2 : luma;
    // Both lines are sized in 16-bit words; a byte band fills only the first half of that storage.
    y.resize(size_t(samples)), c.resize(size_t(samples));
    if (band.IsWide()) {
        std::fill(y.begin(), y.end(), uint16_t(luma));
        std::fill(c.begin(), c.end(), uint16_t(chroma));
    } else {
        std::memset(y.data(), luma, size_t(samples));
        std::memset(c.data(), chroma, size_t(samples));
    }
}
}  // namespace

void TunnelBand(VideoPacked& out, const VideoFrame& band, const BandPlace& place, bool firstBand, bool lastBand)
{
    const bool bytes = !band.IsWide();
    DolbyTunnelGbrFunc gbr = nullptr;
    DolbyTunnelYuvFunc yuv = nullptr;
    if (band.encoding == ENCODING_RGB)
        gbr = SelectTunnelGbr(out.pack, band.sampling, bytes);
    else
        yuv = SelectTunnelYuv(out.pack, band.sampling, bytes);
    if (!gbr && !yuv) {
        LOG_LIMITED(5, kTag, "No Dolby tunnel into %s from %s %s", TextVideoPack(out.pack),
                    TextEEncoding(band.encoding), TextESampling(band.sampling));
        return;
    }
    const unsigned tableRow = band.range == RANGE_NARROW ? 10 : 8;
    // Writes lines rows of the three source lines; returns the metadata bytes embedded.
    auto write = [&](const void* const src[3], int width, int lines, int pitch, int pitchC, int row,
                     const uint8_t* meta, int metaLen) {
        uint8_t* line = out.lineY(row);
        return gbr ? gbr(src[0], src[1], src[2], width, lines, pitch, pitchC, line, out.width, lines, out.pitch,
                         tableRow, meta, metaLen)
                   : yuv(src[0], src[1], src[2], width, lines, pitch, pitchC, line, out.width, lines, out.pitch, meta,
                         metaLen);
    };
    // Later bands leave this empty, so their writes get a length of 0 and have nothing to embed.
    std::vector<uint8_t> packets;
    int metaLen = 0;
    if (firstBand) {
        packets.resize(kPacketBytes);
        metaLen = int(TunnelMetadata(band, packets.data()));
    }
    const uint8_t* meta = packets.data();
    // Each write reports how many metadata bytes it embedded; moving on by that count lets the
    // next write continue the packets where the last one stopped.
    auto advance = [&](int used) { meta += used, metaLen -= used; };
    std::vector<uint16_t> blackY, blackC;
    if ((firstBand && place.top > 0) || (lastBand && place.bottom > 0))
        FillBlack(band, blackY, blackC, out.width);
    const void* black[3] = {blackY.data(), blackC.data(), blackC.data()};
    // One row per call with pitches of 0, because each black row reads the same source lines.
    if (firstBand)
        for (int r = 0; r < place.top; ++r)
            advance(write(black, out.width, 1, 0, 0, r, meta, metaLen));
    if (place.rows > 0) {
        const int sb = band.SampleBytes();
        // Subsampled chroma starts at half the crop: with cropCol 320 and 2-byte samples, luma
        // starts 640 bytes in and chroma 320.
        const size_t cx = size_t(band.sampling == SAMPLING_444 ? place.cropCol : place.cropCol / 2) * size_t(sb);
        const void* src[3] = {band.Y + size_t(place.cropRow) * size_t(band.pitch) + size_t(place.cropCol) * size_t(sb),
                              band.U + size_t(place.cropRow) * size_t(band.pitchC) + cx,
                              band.V + size_t(place.cropRow) * size_t(band.pitchC) + cx};
        // The band's own pitches: its planes are padded, so a line's width is not the way to the next.
        advance(write(src, place.cols, place.rows, band.pitch, band.pitchC, place.firstRow, meta, metaLen));
    }
    if (lastBand)
        for (int r = out.height - place.bottom; r < out.height; ++r)
            advance(write(black, out.width, 1, 0, 0, r, meta, metaLen));
}

void DolbyBesidePicture(VideoPacked& out, const VideoFrame& picture)
{
    const ConvertHooks& hooks = ConvHooks();
    ConvertDolbyBlock block;
    if (out.encoding != ENCODING_RGB || !VideoPackIsPacked(out.pack) || !out.Y || !hooks.dolbyFrameBlock ||
        !hooks.dolbyFrameBlock(&block) || !block.data)
        return;
    if (block.length == 0) {
        DolbyInfo_Present = 0;
    } else if ((out.pack == VP_R10L || out.pack == VP_R12L) && block.kind == 2) {
        DolbyInfoUpdateCMU(block.data, block.length);
        DolbyAddPackedData(&out, block.data, block.length);
    } else if (block.kind == 1) {
        std::vector<uint8_t> record;
        const size_t count = ExtractFromLine(block, picture.width, record);
        // Only a long enough record updates the parsed state, but the line is copied and the
        // picture marked as Dolby in either case.
        if (count >= kMinDynamic)
            DolbyInfoUpdateCMU(record.data(), count);
        DolbyInfo_Present = 1;
        const int lineBytes = VideoPackLineBytes(out.pack, out.width);
        // The block is itself a packed line and replaces the start of row 0. The shorter length
        // wins, and a negative line size counts as 0 instead of turning into a huge size_t.
        std::memcpy(out.lineY(0), block.data, std::min<size_t>(block.length, size_t(std::max(lineBytes, 0))));
    } else {
        DolbyInfo_Present = 0;
    }
}
