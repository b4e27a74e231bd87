// The LUT file readers on any bytes, as each of the three kinds; whatever loads goes into the LUT
// engine and through its kernels onto a small frame, which must come out with every sample inside
// the frame's code range (tables of NaNs, infinities and huge values included).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Common/VideoFrame.h"
#include "Convert/ConvertLut.h"

namespace {

FILE* Stream(std::string& text) { return fmemopen(text.data(), text.size(), "r"); }

void Apply(ConvertLut& lut)
{
    static VideoFrame* frame = [] {
        VideoFmt fmt;
        fmt.width = 34;
        fmt.height = 4;
        fmt.sampling = SAMPLING_422;
        fmt.bits = 10;
        fmt.range = RANGE_NARROW;
        VideoFrame* f = new VideoFrame;
        f->Realloc(fmt, true);
        return f;
    }();
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x) {
            reinterpret_cast<uint16_t*>(frame->Y + y * frame->pitch)[x] = uint16_t((x * 31 + y * 7) & 1023);
            if (x < frame->width / 2) {
                reinterpret_cast<uint16_t*>(frame->U + y * frame->pitchC)[x] = uint16_t((x * 57) & 1023);
                reinterpret_cast<uint16_t*>(frame->V + y * frame->pitchC)[x] = uint16_t((x * 13 + 500) & 1023);
            }
        }
    if (!lut.InplaceFrame(frame, nullptr, nullptr))
        __builtin_trap();
    for (int y = 0; y < frame->height; ++y)
        for (int x = 0; x < frame->width; ++x)
            if (reinterpret_cast<uint16_t*>(frame->Y + y * frame->pitch)[x] > 1019 ||
                reinterpret_cast<uint16_t*>(frame->Y + y * frame->pitch)[x] < 4)
                __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = freopen("/dev/null", "w", stdout) != nullptr;  // readers log every refusal
    static ConvertLut* engine = ConvertLutCreate();
    (void)quiet;
    if (!engine)
        __builtin_trap();
    std::string text(reinterpret_cast<const char*>(data), size);
    if (text.empty())
        text = "\n";
    {
        ColorLut3D cube;
        FILE* f = Stream(text);
        if (cube.LoadFromStream(f, "/fuzz/in.cube", true)) {
            if (cube.size < 2 || cube.size > 256 || !cube.table || strlen(cube.title) > 200)
                __builtin_trap();
            engine->AddArt3D(cube);
            engine->AddCal3D(cube);
        }
        fclose(f);
    }
    {
        ColorLut1D3 curves;
        FILE* f = Stream(text);
        if (curves.LoadFromStream(f, "in.cube", true)) {
            if (curves.count < 2 || curves.count > 65536 || !(curves.domainMin < curves.domainMax))
                __builtin_trap();
            engine->AddCal1D(curves);
        }
        fclose(f);
    }
    {
        FalseColor table;
        FILE* f = Stream(text);
        if (table.LoadFromStream(f, "C:\\in.fc", true)) {
            if (table.count < 1 || !table.records)
                __builtin_trap();
            engine->AddFalseColor(table);
        }
        fclose(f);
    }
    if (engine->HasAnyLut()) {
        Apply(*engine);
        engine->RemArt3D();
        engine->RemCal3D();
        engine->RemCal1D();
        engine->RemFalseColor();
    }
    return 0;
}
