// What the codec benchmarks share of their ffmpeg peers: the decode timing of a coded file
// (ffmpeg's own -benchmark real time) and the search for the quantiser whose bits per pixel come
// nearest a target.
#pragma once
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "support/TestUtil.h"

namespace benchpeer {

// Seconds ffmpeg takes to decode the file with the given threads (0: its default); -1 when it
// gave no timing.
inline double DecodeSeconds(const std::string& file, int threads)
{
    const std::string out = testutil::RunTool("ffmpeg -nostdin -hide_banner -benchmark -threads " +
                                              std::to_string(threads) + " -i '" + file + "' -f null - 2>&1");
    const size_t at = out.find("rtime=");
    if (at == std::string::npos)
        return -1;
    const double seconds = std::atof(out.c_str() + at + 6);
    return seconds > 0 ? seconds : -1;
}

// The quantiser in lo..hi whose bits per pixel (bppAt, falling as the quantiser rises) come
// nearest target: halve the interval, then take the nearer end.
inline int NearestQuantiser(int lo, int hi, double target, const std::function<double(int)>& bppAt)
{
    std::map<int, double> seen;
    auto at = [&](int q) {
        auto it = seen.find(q);
        return it != seen.end() ? it->second : seen[q] = bppAt(q);
    };
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (at(mid) > target ? lo : hi) = mid;
    }
    return std::fabs(at(lo) - target) < std::fabs(at(hi) - target) ? lo : hi;
}

}  // namespace benchpeer
