#include "PackTool.h"

#include <cstring>
#include <thread>
#include <vector>

#include "Convert/BandPack.h"

namespace packtool {
namespace {

int ChromaWidth(const VideoFmt& f) { return f.sampling == SAMPLING_444 ? f.width : (f.width + 1) / 2; }
int ChromaLines(const VideoFmt& f) { return f.sampling == SAMPLING_420 ? (f.height + 1) / 2 : f.height; }
// The picture row whose chroma line is line c.
int ChromaRow(const VideoFmt& f, int c) { return f.sampling == SAMPLING_420 ? 2 * c : c; }

// Each plane's rows of a planar frame in ffmpeg's order, as (row address, bytes).
template <class F>
void EachPlanarRow(const VideoPacked& f, F row)
{
    const size_t sb = size_t(f.SampleBytes());
    for (int y = 0; y < f.height; ++y)
        row(f.lineY(y), size_t(f.width) * sb);
    for (uint8_t* (VideoPacked::*line)(int) const : {&VideoPacked::lineU, &VideoPacked::lineV})
        for (int c = 0; c < ChromaLines(f); ++c)
            row((f.*line)(ChromaRow(f, c)), size_t(ChromaWidth(f)) * sb);
}

}  // namespace

bool PlanarFormat(const std::string& name, VideoFmt* fmt)
{
    struct Base {
        const char* name;
        EColorSampling sampling;
        EColorEncoding encoding;
    };
    const Base bases[] = {{"yuv420p", SAMPLING_420, ENCODING_YCC},
                          {"yuv422p", SAMPLING_422, ENCODING_YCC},
                          {"yuv444p", SAMPLING_444, ENCODING_YCC},
                          {"gbrp", SAMPLING_444, ENCODING_RGB}};
    for (const Base& b : bases) {
        const std::string base = b.name;
        if (name.compare(0, base.size(), base) != 0)
            continue;
        const std::string depth = name.substr(base.size());
        const int bits = depth.empty() ? 8 : depth == "10le" ? 10 : depth == "12le" ? 12 : depth == "16le" ? 16 : 0;
        if (!bits)
            return false;
        fmt->sampling = b.sampling;
        fmt->encoding = b.encoding;
        fmt->bits = bits;
        return true;
    }
    return false;
}

VideoPack PackFromText(const std::string& text)
{
    if (text.size() != 4)
        return VP_NULL;
    VideoPack pack = 0;
    std::memcpy(&pack, text.data(), 4);  // the code's bytes spell its name
    return std::strcmp(TextVideoPack(pack), "UNKW") == 0 ? VP_NULL : pack;
}

size_t PlanarBytes(const VideoFmt& f)
{
    const size_t sb = f.bits > 8 ? 2 : 1;
    return sb * (size_t(f.width) * size_t(f.height) + 2 * size_t(ChromaWidth(f)) * size_t(ChromaLines(f)));
}

bool LoadPlanes(const std::string& bytes, const VideoFmt& fmt, VideoPacked* frame, std::string* why)
{
    if (fmt.width <= 0 || fmt.height <= 0 || bytes.size() != PlanarBytes(fmt)) {
        *why = "the planes hold " + std::to_string(bytes.size()) + " bytes, the format needs " +
               std::to_string(PlanarBytes(fmt));
        return false;
    }
    if (!frame->AllocPlanar(fmt, false)) {
        *why = "no memory for the planar picture";
        return false;
    }
    size_t at = 0;
    EachPlanarRow(*frame, [&](uint8_t* row, size_t n) {
        std::memcpy(row, bytes.data() + at, n);
        at += n;
    });
    return true;
}

bool PackBands(const VideoFrame& in, VideoPack pack, int width, int height, int bands, VideoPacked* out,
               std::string* why)
{
    VideoFmt fmt = in;
    fmt.width = width;
    fmt.height = height;
    if (pack == VP_PLAN) {
        fmt.bits = fmt.bits > 12 ? 16 : fmt.bits > 8 ? 12 : 8;  // the planar copiers' widths
    }
    if (!(pack == VP_PLAN ? out->AllocPlanar(fmt, true) : out->AllocPacked(fmt, pack))) {
        *why = std::string("no ") + TextVideoPack(pack) + " frame of " + std::to_string(width) + "x" +
               std::to_string(height);
        return false;
    }
    PackInto(in, bands, out);
    return true;
}

void PackInto(const VideoFrame& in, int bands, VideoPacked* out)
{
    std::vector<VideoSlice> slices(size_t(bands < 1 ? 1 : bands));
    const int n = SplitVertically(&in, slices.data(), int(slices.size()), 8, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] { FillFrameSlice(out, &slices[size_t(i)], nullptr, nullptr, -1); });
    for (std::thread& t : threads)
        t.join();
}

std::string Rows(const VideoPacked& f)
{
    std::string bytes;
    auto add = [&](const uint8_t* row, size_t n) { bytes.append(reinterpret_cast<const char*>(row), n); };
    if (f.pack == VP_PLAN) {
        EachPlanarRow(f, add);
    } else if (VideoPackIsBiplan(f.pack)) {
        const size_t sb = size_t(f.SampleBytes());
        for (int y = 0; y < f.height; ++y)
            add(f.lineY(y), size_t(f.width) * sb);
        for (int c = 0; c < ChromaLines(f); ++c)
            add(f.lineU(ChromaRow(f, c)), 2 * size_t(ChromaWidth(f)) * sb);
    } else {
        for (int y = 0; y < f.height; ++y)
            add(f.lineY(y), size_t(VideoPackLineBytes(f.pack, f.width)));
    }
    return bytes;
}

}  // namespace packtool
