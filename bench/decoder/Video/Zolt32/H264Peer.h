// The peer of the ZOLT3 benchmarks: ffmpeg's H.264 decoder on one thread, decoding the same
// picture coded by libx264 with every frame intra and CABAC, at the quantiser whose bits per pixel
// come nearest a ZOLT3 stream's.
#pragma once
#include <string>

#include "FfmpegPeer.h"
#include "Picture.h"
#include "support/TestUtil.h"

namespace zolt3bench {

struct H264Peer {
    bool ok = false;
    std::string error;
    double bpp = 0;  // of the H.264 file
    int qp = 0;
    double fps = 0;  // one decoding thread
};

class H264PeerRunner {
public:
    // picture: width x height (its planes may hold more lines; the first height are coded).
    H264Peer Time(const zolt3w::Picture& picture, int width, int height, int sampling, double bpp, int frames)
    {
        H264Peer r;
        if (!testutil::HaveTool("ffmpeg")) {
            r.error = "ffmpeg is not installed";
            return r;
        }
        const std::string raw = dir_.file("source.yuv");
        std::string pixels;
        for (int c = 0; c < 3; ++c) {
            const int lines = c == 0 || sampling != 0 ? height : height / 2;
            pixels.append(reinterpret_cast<const char*>(picture.planes[c].data()),
                          size_t(lines) * size_t(picture.PlaneWidth(c)));
        }
        testutil::WriteFile(raw, pixels);
        const std::string input = "-f rawvideo -pix_fmt " + std::string(sampling ? "yuv422p" : "yuv420p") + " -s " +
                                  std::to_string(width) + "x" + std::to_string(height);
        auto encode = [&](int qp, int count, const std::string& out) {
            testutil::RunTool("ffmpeg -nostdin -y -hide_banner -loglevel error " + input + " -stream_loop " +
                              std::to_string(count - 1) + " -i '" + raw + "' -frames:v " + std::to_string(count) +
                              " -c:v libx264 -x264-params keyint=1:cabac=1 -qp " + std::to_string(qp) + " '" + out +
                              "'");
            return 8.0 * double(testutil::ReadFile(out).size()) / count / (double(width) * height);
        };
        r.qp = benchpeer::NearestQuantiser(0, 51, bpp, [&](int qp) { return encode(qp, 1, dir_.file("trial.mkv")); });
        const std::string file = dir_.file("peer.mkv");
        r.bpp = encode(r.qp, frames, file);
        const double seconds = benchpeer::DecodeSeconds(file, 1);
        if (seconds <= 0) {
            r.error = "ffmpeg gave no timing";
            return r;
        }
        r.fps = frames / seconds;
        r.ok = true;
        return r;
    }

private:
    testutil::TempDir dir_;
};

}  // namespace zolt3bench
