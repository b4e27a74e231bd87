// The converter's vector tiers beside their peers, one thread each, in one run: V210 packing of a
// 2160p frame against ffmpeg's v210 encoder, 8-bit 4:2:2 to UYVY and 10-bit 4:2:2 to planar RGB against
// swscale. Each of ours runs with the portable table and with the processor's own tiers.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <random>
#include <vector>

#include "Common/ColorMath.h"
#include "Common/VideoFmt.h"
#include "Convert/ColorConvert.h"
#include "Convert/ConvertPointers.h"
#include "Services/CpuControl.h"

namespace {

// Times converters on one fixed frame size, so the rates of a group differ by implementation and
// not by picture. Our functions first set the converter table through Tiers, then run line by line
// over planes that were filled once; the library functions build a context and a frame, fill it
// with random samples and convert it whole. The table is shared by the process, which is why each
// of our functions sets it again on entry. Rates go through SetRate as output bytes per frame.
// Register puts the runs in the list before main starts.
constexpr int kWidth = 3840, kHeight = 2160;

// 4:2:2 planes of random samples: bytes, and words of `bits` bits.
struct Planes {
    // Byte planes and word planes are both filled, whatever the depth, so one type serves the
    // 8-bit and the deeper benchmarks. Chroma planes hold half the luma samples: 8294400 for y and
    // 4147200 for u and v.
    std::vector<uint8_t> y, u, v;
    std::vector<uint16_t> yw, uw, vw;
    Planes(int bits)
    {
        std::mt19937 rng(7);
        const size_t luma = size_t(kWidth) * kHeight, chroma = luma / 2;
        for (auto* p : {&y, &u, &v}) {
            p->resize(p == &y ? luma : chroma);
            for (auto& s : *p)
                s = uint8_t(rng());
        }
        for (auto* p : {&yw, &uw, &vw}) {
            p->resize(p == &yw ? luma : chroma);
            // The mask keeps the low bits: for 10 bits it is 1023, so no sample exceeds its depth.
            for (auto& s : *p)
                s = uint16_t(rng() & ((1u << bits) - 1));
        }
    }
};

// The table as the processor's tiers make it, or all portable.
void Tiers(bool vector)
{
    if (vector) {
        ConvertOptimizedPointers();
    } else {
        // A zeroed capability set claims no processor features, so the install leaves the portable
        // functions in the table.
        CpuCapability none{};
        ConvertInstallPointers(none);
    }
}

const char* TierName(bool vector) { return vector ? "vector" : "portable"; }

void SetRate(benchmark::State& state, double bytesPerFrame)
{
    // The product is formed in double because callers pass bytes per frame as a double; it becomes
    // an integer just once, at the end.
    state.SetBytesProcessed(int64_t(double(state.iterations()) * bytesPerFrame));
}

// V210 of 12-bit (W) planes, line by line as the output path packs.
void BM_V210Ours(benchmark::State& state, bool vector)
{
    Tiers(vector);
    // Static, so the random fill happens once although the library may call this function several
    // times to settle the iteration count. The portable and vector runs read the same samples.
    static const Planes planes(12);
    // V210 lines are padded to blocks of 48 pixels in 128 bytes. Here 3840 pixels make 80 blocks,
    // so the pitch is 10240 bytes.
    const int pitch = (kWidth + 47) / 48 * 128;
    std::vector<uint8_t> out(size_t(pitch) * kHeight);
    for (auto _ : state)
        for (int i = 0; i < kHeight; ++i)
            V210_PKW(out.data() + size_t(i) * pitch, planes.yw.data() + size_t(i) * kWidth,
                     planes.uw.data() + size_t(i) * kWidth / 2, planes.vw.data() + size_t(i) * kWidth / 2, kWidth);
    // The buffer's address escapes here, so the compiler must treat the packed bytes as used.
    benchmark::DoNotOptimize(out.data());
    SetRate(state, double(pitch) * kHeight);
}

// ffmpeg's v210 encoder (its own SIMD) on one 10-bit 4:2:2 frame per iteration, one thread.
void BM_V210Ffmpeg(benchmark::State& state)
{
    // The lookup gives null when the linked ffmpeg was built without this encoder; the context
    // then stays null too and the run is skipped.
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_V210);
    AVCodecContext* ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!ctx) {
        state.SkipWithError("no v210 encoder");
        return;
    }
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->pix_fmt = AV_PIX_FMT_YUV422P10LE;
    ctx->time_base = {1, 50};
    ctx->thread_count = 1;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    frame->format = ctx->pix_fmt;
    frame->width = kWidth;
    frame->height = kHeight;
    // Format, width and height must be set on the frame before its buffer is requested, since the
    // plane sizes come from them. Both failures still reach the frees at the end.
    if (avcodec_open2(ctx, codec, nullptr) < 0 || av_frame_get_buffer(frame, 64) < 0) {
        state.SkipWithError("v210 encoder not opened");
    } else {
        static const Planes planes(10);
        for (int i = 0; i < kHeight; ++i) {
            // Lines are copied one at a time because linesize may include alignment padding.
            // Offsets into the planes count samples while lengths count bytes: 7680 for a luma
            // line and 3840 for a chroma line.
            memcpy(frame->data[0] + size_t(i) * frame->linesize[0], planes.yw.data() + size_t(i) * kWidth, kWidth * 2);
            memcpy(frame->data[1] + size_t(i) * frame->linesize[1], planes.uw.data() + size_t(i) * kWidth / 2, kWidth);
            memcpy(frame->data[2] + size_t(i) * frame->linesize[2], planes.vw.data() + size_t(i) * kWidth / 2, kWidth);
        }
        int64_t pts = 0, bytes = 0;
        for (auto _ : state) {
            frame->pts = pts++;
            // One packet is expected straight after each frame, so an encoder that wanted more
            // input first would also end the run here.
            if (avcodec_send_frame(ctx, frame) < 0 || avcodec_receive_packet(ctx, packet) < 0) {
                state.SkipWithError("v210 encoding failed");
                break;
            }
            bytes = packet->size;
            // The packet is reused, so its payload is released before the next receive; the size
            // was read first.
            av_packet_unref(packet);
        }
        SetRate(state, double(bytes));
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
}

// 8-bit 4:2:2 planes to UYVY lines.
void BM_UyvyOurs(benchmark::State& state, bool vector)
{
    Tiers(vector);
    static const Planes planes(10);
    std::vector<uint8_t> out(size_t(2 * kWidth) * kHeight + 64);
    // Moves the start up to a 64-byte boundary. An address with remainder 16 moves by 48, and one
    // already aligned moves by 0 thanks to the outer modulo. The shift is at most 63, which the 64
    // spare bytes cover.
    uint8_t* o = out.data() + (64 - reinterpret_cast<uintptr_t>(out.data()) % 64) % 64;
    for (auto _ : state)
        for (int i = 0; i < kHeight; ++i)
            UYVY_PKB(o + size_t(i) * 2 * kWidth, planes.y.data() + size_t(i) * kWidth,
                     planes.u.data() + size_t(i) * kWidth / 2, planes.v.data() + size_t(i) * kWidth / 2, kWidth);
    benchmark::DoNotOptimize(out.data());
    SetRate(state, 2.0 * kWidth * kHeight);
}

// swscale between two formats of the same size, one thread.
void BM_Swscale(benchmark::State& state, AVPixelFormat from, AVPixelFormat to, double outBytes)
{
    // Source and destination have the same size, so the point filter matters just for chroma that
    // must be widened to full width.
    SwsContext* sws = sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, SWS_POINT, nullptr, nullptr, nullptr);
    uint8_t *src[4] = {}, *dst[4] = {};
    int srcPitch[4] = {}, dstPitch[4] = {};
    // The tests stop at the first failure. Pointers not yet allocated are still null from their
    // initialisers, and av_freep accepts that.
    if (!sws || av_image_alloc(src, srcPitch, kWidth, kHeight, from, 64) < 0 ||
        av_image_alloc(dst, dstPitch, kWidth, kHeight, to, 64) < 0) {
        state.SkipWithError("swscale not set up");
    } else {
        std::mt19937 rng(3);
        const bool words = from == AV_PIX_FMT_YUV422P10LE;
        for (int p = 0; p < 3; ++p)
            for (int i = 0; i < kHeight; ++i) {
                uint8_t* line = src[p] + size_t(i) * srcPitch[p];
                // Plane 0 is luma at full width; the two chroma planes have half the samples per
                // line but the same number of lines.
                const int samples = p ? kWidth / 2 : kWidth;
                for (int x = 0; x < samples; ++x)
                    if (words)
                        reinterpret_cast<uint16_t*>(line)[x] = uint16_t(rng() & 1023);
                    else
                        line[x] = uint8_t(rng());
            }
        for (auto _ : state)
            sws_scale(sws, src, srcPitch, 0, kHeight, dst, dstPitch);
        SetRate(state, outBytes);
    }
    // av_image_alloc makes one allocation for the planes of an image, so freeing the first pointer
    // frees them all.
    av_freep(&src[0]);
    av_freep(&dst[0]);
    sws_freeContext(sws);
}

// 10-bit 4:2:2 words to 10-bit planar G, B, R through the matrix entry.
void BM_RgbOurs(benchmark::State& state, bool vector)
{
    Tiers(vector);
    static const Planes planes(10);
    ColorEncodingMatrix m;
    m.MatrixYuvToRgb(10, 10, RANGE_NARROW, SPACE_REC709, 10, 10, RANGE_FULL, false);
    const ColorCnvFunc f = SelectYuv422GBR(10, 10);
    uint8_t block[64];
    // This first call does setup: the planes are null, the coefficient block stands in the first
    // output's place, its size in the width's, and the matrix comes last. The calls in the loop
    // pass the filled block last instead. A zero result ends the run before a block without
    // coefficients could be used.
    if (!f(nullptr, nullptr, nullptr, sizeof block, block, nullptr, nullptr, &m)) {
        state.SkipWithError("no coefficient block");
        return;
    }
    std::vector<uint16_t> g(size_t(kWidth) * kHeight), b(g.size()), r(g.size());
    for (auto _ : state)
        for (int i = 0; i < kHeight; ++i) {
            const size_t at = size_t(i) * kWidth, c = at / 2;
            f(planes.yw.data() + at, planes.uw.data() + c, planes.vw.data() + c, kWidth, g.data() + at, b.data() + at,
              r.data() + at, block);
        }
    benchmark::DoNotOptimize(g.data());
    // Three planes of two-byte samples make 6 bytes per pixel.
    SetRate(state, 6.0 * kWidth * kHeight);
}

int Register()
{
    for (bool vector : {false, true}) {
        benchmark::RegisterBenchmark((std::string("V210_2160p_12bit/ours_") + TierName(vector)).c_str(), BM_V210Ours,
                                     vector)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("V210_2160p_10bit/ffmpeg_v210", BM_V210Ffmpeg)->Unit(benchmark::kMillisecond);
    for (bool vector : {false, true})
        benchmark::RegisterBenchmark((std::string("UYVY_2160p_422_8bit/ours_") + TierName(vector)).c_str(), BM_UyvyOurs,
                                     vector)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("UYVY_2160p_422_8bit/swscale", BM_Swscale, AV_PIX_FMT_YUV422P, AV_PIX_FMT_UYVY422,
                                 2.0 * kWidth * kHeight)
        ->Unit(benchmark::kMillisecond);
    for (bool vector : {false, true})
        benchmark::RegisterBenchmark((std::string("GBR_2160p_422_10bit/ours_") + TierName(vector)).c_str(), BM_RgbOurs,
                                     vector)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("GBR_2160p_422_10bit/swscale", BM_Swscale, AV_PIX_FMT_YUV422P10LE,
                                 AV_PIX_FMT_GBRP10LE, 6.0 * kWidth * kHeight)
        ->Unit(benchmark::kMillisecond);
    return 0;
}

// Exists for its initialiser, which performs the registration before main.
const int kRegistered = Register();

}  // namespace

BENCHMARK_MAIN();
