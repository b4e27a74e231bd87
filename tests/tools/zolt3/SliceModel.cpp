#include "SliceModel.h"

#include "WriterResult.h"

namespace zolt3w {

int SliceModel::Init(const Geometry& g)
{
    if (!IsCodableGeometry(g) || g.height < 32)
        return kWriterBadDimension;
    state.Init(g);
    for (PictureBuffer& p : pictures_)
        p.Init(g, kLayoutShare);
    // Allocation order: previous, current, spare; the older record starts as a copy of spare.
    previous_ = 0;
    current_ = 1;
    spare_ = older_ = 2;
    return kWriterOk;
}

void SliceModel::SetNeighbours(const SliceModel* above, const SliceModel* below)
{
    above_ = above;
    below_ = below;
}

bool SliceModel::Predict(const std::vector<MotionRecord>& motion, PictureBuffer& target) const
{
    const References refs{&Previous(), &Older()};
    if (!FetchesInside(geometry(), motion, refs))
        return false;
    PredictRows(geometry(), motion, refs, 0, geometry().BlockRows(0), 7, target);
    return true;
}

bool SliceModel::Reconstruct(int frameType)
{
    PictureBuffer& target = pictures_[current_];
    if (frameType == kFrameI) {
        ReconstructIFrame(state.blocks, state.tables, true, target);
        return true;
    }
    const References refs{&Previous(), &Older()};
    if (!FetchesInside(geometry(), state.motion, refs))
        return false;
    ClearUncodedBlocks(state.blocks);
    FrameRules rules;
    rules.type = frameType;
    rules.window = state.refresh.window;
    ReconstructFrame(state.blocks, state.tables, rules, target, [&](int first, int end) {
        PredictRows(geometry(), state.motion, refs, first, end, 7, target);
    });
    return true;
}

void SliceModel::PostProcess(int frameType)
{
    if (frameType == kFrameS)
        return;
    const int oldPrevious = previous_;
    older_ = previous_;
    previous_ = current_;
    current_ = spare_;
    spare_ = oldPrevious;
    beforeLastWasIntra_ = lastWasIntra_;
    lastWasIntra_ = frameType == kFrameI;
    if (frameType == kFrameI) {
        older_ = previous_;
        state.pictureState = kPictureValid;
    }
}

} // namespace zolt3w
