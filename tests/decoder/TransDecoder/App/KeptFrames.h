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

// The frames "frame-NNN.raw" kept in dir (up to most): at least two, each one of the pictures,
// and every picture among them. With bandRows (of height rows) a frame may also be made of the
// pictures' slice bands: a slice that lost packets on a loaded machine shows its previous picture,
// as it should. Every band must still be some picture's band, sample for sample, and every band of
// every picture must have been shown.
inline void ExpectKeptFramesArePictures(const TempDir& dir, int most, const std::vector<std::string>& pictures,
                                        const std::string& log, int height = 0, int bandRows = 0)
{
    ASSERT_FALSE(pictures.empty());
    const bool byBands = bandRows > 0 && height > 0 && pictures[0].size() % size_t(height) == 0;
    const int bands = byBands ? (height + bandRows - 1) / bandRows : 1;
    const size_t rowBytes = byBands ? pictures[0].size() / size_t(height) : 0;
    // seen[picture][band]
    std::vector<std::vector<bool>> seen(pictures.size(), std::vector<bool>(size_t(bands)));
    int kept = 0, mixed = 0;
    for (; kept < most; ++kept) {
        char name[32];
        snprintf(name, sizeof name, "frame-%03d.raw", kept);
        const std::string bytes = ReadFile(dir.file(name));
        if (bytes.empty())
            break;
        ASSERT_EQ(bytes.size(), pictures[0].size()) << name;
        size_t which = pictures.size();
        for (size_t i = 0; i < pictures.size(); ++i)
            if (bytes == pictures[i])
                which = i;
        if (which != pictures.size()) {
            seen[which].assign(size_t(bands), true);
            continue;
        }
        std::string shown;  // per band the picture it equals, '-' for none
        for (int b = 0; byBands && b < bands; ++b) {
            const size_t at = size_t(b) * size_t(bandRows) * rowBytes;
            const size_t n = size_t(std::min(bandRows, height - b * bandRows)) * rowBytes;
            char band = '-';
            for (size_t i = 0; i < pictures.size() && band == '-'; ++i)
                if (bytes.compare(at, n, pictures[i], at, n) == 0)
                    band = char('0' + i);
            shown += band;
        }
        if (byBands && shown.find('-') == std::string::npos) {
            ++mixed;
            for (int b = 0; b < bands; ++b)
                seen[size_t(shown[size_t(b)] - '0')][size_t(b)] = true;
            continue;
        }
        size_t at = 0;
        while (bytes[at] == pictures[0][at])
            ++at;
        ADD_FAILURE() << name << " is none of the pictures; differs from the first at byte " << at
                      << (shown.empty() ? "" : "; bands: " + shown);
    }
    EXPECT_GE(kept, 2) << log;
    for (size_t i = 0; i < pictures.size(); ++i)
        for (int b = 0; b < bands; ++b)
            EXPECT_TRUE(seen[i][size_t(b)]) << "picture " << i << (byBands ? " band " + std::to_string(b) : "")
                                            << " shown among " << kept << " kept frames (" << mixed
                                            << " of bands of several pictures)";
}

}  // namespace testutil
