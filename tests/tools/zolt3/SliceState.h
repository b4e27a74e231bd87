// What a slice decoder keeps from frame to frame besides its pictures, as the writers mirror it:
// block records and coefficient planes, motion records, the refresh map and position, the
// quantisation tables and the picture state.
#pragma once
#include <vector>

#include "IFrameWriter.h"
#include "MotionRecord.h"
#include "QuantTables.h"
#include "RefreshMap.h"

namespace zolt3w {

struct SliceState {
    SliceBlocks blocks;
    std::vector<MotionRecord> motion;
    RefreshState refresh;
    QuantTables tables;
    int pictureState = kPictureNone;

    // A decoder initialised for this geometry without keeping its pictures: records, motion and
    // map clear, refresh position -1, start-up matrices, no valid picture.
    void Init(const Geometry& g)
    {
        blocks.Init(g);
        motion.assign(size_t(g.BlocksPerRow(0) * g.BlockRows(0)), MotionRecord{0, 0, 0, 0, 0, 0, 0, 0});
        refresh.Init(g);
        tables = QuantTables();
        pictureState = kPictureNone;
    }
    const Geometry& geometry() const { return blocks.geometry; }
    // A quantisation section sets the DC steps of every matrix unless it carries no entries.
    void ApplyQuant(const QuantHeader& q)
    {
        if (q.entryCount != 0)
            tables.SetDcSteps(q.dcLuma, q.dcChroma, q.dcInter);
    }
};

} // namespace zolt3w
