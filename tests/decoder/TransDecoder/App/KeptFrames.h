// The end-to-end tests' view of the pixel-keeping output: pictures packed as it keeps them (the
// comparison packer with the decoder's own line writers), and the check that every frame it kept
// is one of them.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Convert/ConvertPointers.h"
#include "PackTool.h"
#include "support/TestUtil.h"

namespace testutil {

// A picture in ffmpeg's planar layout of fmt, packed into `pack` rows as the output keeps them.
inline ::testing::AssertionResult PackedRows(const std::string& planes, const VideoFmt& fmt, const char* pack,
                                             std::string* rows)
{
    ConvertOptimizedPointers();
    VideoPacked planar, packed;
    std::string why;
    const bool ok = packtool::LoadPlanes(planes, fmt, &planar, &why) &&
                    packtool::PackBands(planar, packtool::PackFromText(pack), fmt.width, fmt.height, 1, &packed, &why);
    if (ok)
        *rows = packtool::Rows(packed);
    planar.Free();
    packed.Free();
    return ok ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << why;
}

// The frames "frame-NNN.raw" kept in dir (up to most): at least two, and every picture among
// them. With slice bands (lines from the top, the last band to the bottom) each band of a kept
// frame must be that band of one of the pictures (a slice whose data was lost on a loaded machine
// keeps the picture it had), and every band of every picture must have been shown; without, each
// kept frame must be one of the pictures whole. Given `shown`, it tells which pictures were shown
// (every band) instead of expecting all of them.
inline void ExpectKeptFramesArePictures(const TempDir& dir, int most, const std::vector<std::string>& pictures,
                                        const std::string& log, const std::vector<int>& bandLines = {},
                                        int height = 0, std::vector<bool>* shown = nullptr)
{
    ASSERT_FALSE(pictures.empty());
    const size_t size = pictures[0].size();
    // band starts in bytes
    std::vector<size_t> starts{0};
    for (size_t i = 0; i + 1 < bandLines.size(); ++i)
        starts.push_back(starts.back() + size / size_t(height) * size_t(bandLines[i]));
    // seen[picture][band]
    std::vector<std::vector<bool>> seen(pictures.size(), std::vector<bool>(starts.size()));
    int kept = 0;
    for (; kept < most; ++kept) {
        char name[32];
        snprintf(name, sizeof name, "frame-%03d.raw", kept);
        const std::string bytes = ReadFile(dir.file(name));
        if (bytes.empty())
            break;
        ASSERT_EQ(bytes.size(), size) << name;
        for (size_t b = 0; b < starts.size(); ++b) {
            const size_t from = starts[b], n = (b + 1 < starts.size() ? starts[b + 1] : size) - from;
            size_t which = pictures.size();
            for (size_t i = 0; i < pictures.size(); ++i)
                if (bytes.compare(from, n, pictures[i], from, n) == 0)
                    which = i;
            if (which == pictures.size()) {
                size_t at = from;
                while (bytes[at] == pictures[0][at])
                    ++at;
                ADD_FAILURE() << name << " band " << b << " is none of the pictures; differs from the first at byte "
                              << at;
            } else {
                seen[which][b] = true;
            }
        }
    }
    EXPECT_GE(kept, 2) << log;
    if (shown) {
        shown->assign(pictures.size(), false);
        for (size_t i = 0; i < pictures.size(); ++i)
            (*shown)[i] = std::find(seen[i].begin(), seen[i].end(), false) == seen[i].end();
        return;
    }
    for (size_t i = 0; i < pictures.size(); ++i)
        for (size_t b = 0; b < starts.size(); ++b)
            EXPECT_TRUE(seen[i][b]) << "picture " << i << " band " << b << " shown among " << kept << " kept frames";
}

}  // namespace testutil
