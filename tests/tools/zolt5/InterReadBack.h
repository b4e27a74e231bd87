// Test helper: what the reference reader makes of a P or R frame, as the writer's content and
// motion records, so that a frame's bytes (not the content it was written from) can be run
// through the model.
#pragma once
#include <algorithm>
#include <vector>

#include "InterFrame.h"
#include "RefInterReader.h"

namespace zolt5w {

// False when the reader refused the frame or its size differs from g.
inline bool ContentFromRead(const ref::InterRead& r, const Geometry& g, InterContent& f, std::vector<MvRecord>& records)
{
    if (!r.error.empty() || r.width != g.width || r.height != g.height)
        return false;
    f.Init(g, r.type);
    f.recycleEnd = r.recycleEnd;
    f.recycleCount = r.recycleCount;
    f.quant.scanLength = r.quant.n;
    f.quant.scale = uint8_t(r.quant.a);
    f.quant.dcParam = uint8_t(r.quant.b);
    records.assign(r.mv.size(), MvRecord());
    for (size_t i = 0; i < r.mv.size(); ++i) {
        const ref::MvRead& m = r.mv[i];
        records[i] = MvRecord{uint16_t(m.x1), uint16_t(m.y1), uint16_t(m.x2), uint16_t(m.y2), uint8_t(m.two),
                              uint8_t(m.ref), uint8_t(m.mode), uint8_t(m.level)};
    }
    if (r.quant.n == 0)
        return true;
    for (int c = 0; c < 3; ++c)
        for (int by = 0; by < g.BlockRows(c); ++by)
            for (int bx = 0; bx < g.BlocksPerRow(c); ++bx) {
                const size_t k = size_t(by * g.BlocksPerRow(c) + bx);
                const uint16_t fl = r.flags[c][k];
                if (!(fl & 1))
                    continue;
                InterMacroblock& mb = f.mbs[size_t(g.MbRow(c, by) * g.MbPerRow() + g.MbColumn(c, bx))];
                const uint16_t bit = f.PresentBit(c, bx, by);
                mb.present = uint16_t(mb.present | bit);
                if (fl & 2)
                    mb.intra = uint16_t(mb.intra | bit);
                mb.quant = uint8_t((fl >> 8) & 15);
                if (c == 0)
                    mb.scan = uint8_t((mb.scan & ~(bx % 2 ? 2 : 1)) | ((fl & 4) ? (bx % 2 ? 2 : 1) : 0));
                std::copy_n(r.coefficients[c].data() + 64 * k, 64, f.Block(c, bx, by));
            }
    return true;
}

} // namespace zolt5w
