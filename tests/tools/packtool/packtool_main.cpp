// orvel-pack: a planar picture file packed into an output packing by the decoder's band packing,
// for comparison with ffmpeg's packing of the same file.
//   orvel-pack -s 1920x1080 -f yuv422p12le -p V210 [-o 1280x720] [-bands 64] [-range full] in.raw out.raw
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "Convert/ConvertPointers.h"
#include "PackTool.h"

namespace {

int Usage(const char* why)
{
    fprintf(stderr,
            "orvel-pack: %s\nusage: orvel-pack -s WxH -f yuv420p|yuv422p|yuv444p|gbrp[10le|12le|16le] -p PACK "
            "[-o WxH] [-bands 1..64] [-range narrow|full] in out\n",
            why);
    return 2;
}

bool Size(const char* text, int* w, int* h)
{
    char tail = 0;
    return sscanf(text, "%dx%d%c", w, h, &tail) == 2 && *w > 0 && *h > 0 && *w <= 16384 && *h <= 16384;
}

}  // namespace

int main(int argc, char** argv)
{
    VideoFmt fmt;
    fmt.space = SPACE_REC709;
    fmt.range = RANGE_NARROW;
    std::string format, packText;
    int outW = 0, outH = 0, bands = 1;
    const char* files[2] = {};
    int nfiles = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "-s" && hasValue) {
            if (!Size(argv[++i], &fmt.width, &fmt.height))
                return Usage("bad picture size");
        } else if (a == "-o" && hasValue) {
            if (!Size(argv[++i], &outW, &outH))
                return Usage("bad output size");
        } else if (a == "-f" && hasValue) {
            format = argv[++i];
        } else if (a == "-p" && hasValue) {
            packText = argv[++i];
        } else if (a == "-bands" && hasValue) {
            bands = atoi(argv[++i]);
        } else if (a == "-range" && hasValue) {
            const std::string r = argv[++i];
            if (r != "narrow" && r != "full")
                return Usage("range is narrow or full");
            fmt.range = r == "full" ? RANGE_FULL : RANGE_NARROW;
        } else if (a[0] != '-' && nfiles < 2) {
            files[nfiles++] = argv[i];
        } else {
            return Usage(("unknown or incomplete argument " + a).c_str());
        }
    }
    if (nfiles != 2 || !fmt.width)
        return Usage("a picture size and two files are needed");
    if (!packtool::PlanarFormat(format, &fmt))
        return Usage("unknown planar format");
    const VideoPack pack = packtool::PackFromText(packText);
    if (pack == VP_NULL)
        return Usage("unknown packing");
    if (bands < 1 || bands > 64)
        return Usage("bands 1..64");
    ConvertOptimizedPointers();  // the line writers the decoder itself runs
    std::ifstream in(files[0], std::ios::binary);
    if (!in)
        return Usage("cannot read the input file");
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    VideoPacked picture, out;
    const bool ok = packtool::LoadPlanes(bytes, fmt, &picture, &why) &&
                    packtool::PackBands(picture, pack, outW ? outW : fmt.width, outH ? outH : fmt.height, bands, &out,
                                        &why);
    picture.Free();
    if (!ok) {
        out.Free();
        fprintf(stderr, "orvel-pack: %s\n", why.c_str());
        return 1;
    }
    const std::string rows = packtool::Rows(out);
    out.Free();
    std::ofstream o(files[1], std::ios::binary);
    o.write(rows.data(), std::streamsize(rows.size()));
    if (!o) {
        fprintf(stderr, "orvel-pack: cannot write %s\n", files[1]);
        return 1;
    }
    return 0;
}
