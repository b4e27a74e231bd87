// The end-to-end tests' view of the pixel-keeping output: pictures packed as it keeps them (the
// comparison packer with the decoder's own line writers), and the check that every frame it kept
// is one of them.
#pragma once
#include <gtest/gtest.h>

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
// and every picture among them; or, given `shown`, which pictures were among them.
inline void ExpectKeptFramesArePictures(const TempDir& dir, int most, const std::vector<std::string>& pictures,
                                        const std::string& log, std::vector<bool>* shown = nullptr)
{
    ASSERT_FALSE(pictures.empty());
    int kept = 0;
    std::vector<bool> seen(pictures.size());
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
        if (which == pictures.size()) {
            size_t at = 0;
            while (bytes[at] == pictures[0][at])
                ++at;
            ADD_FAILURE() << name << " is none of the pictures; differs from the first at byte " << at;
        } else {
            seen[which] = true;
        }
    }
    EXPECT_GE(kept, 2) << log;
    if (shown) {
        *shown = seen;
        return;
    }
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_TRUE(seen[i]) << "picture " << i << " shown among " << kept << " kept frames";
}

}  // namespace testutil
