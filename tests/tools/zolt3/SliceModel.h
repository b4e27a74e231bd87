// One slice decoder as the test encoder models it, independent of any decoder's code: the state
// the writers keep (SliceState), three pictures in the decoder's memory layout (every plane in
// its share of a picture block, so margins and stale lines are what a decoder holds), their
// roles (current, previous, spare and the older reference), the kinds of the last two frames,
// and the slices above and below whose reference pictures it reads.
//
// A frame goes: the writer brings `state` to it; PrepareReferences (P, R: the margins above and
// below the slice in the reference pictures, from the neighbours or mirrored); Reconstruct; then,
// once every slice of the frame is done (neighbours read each other's references until then),
// PostProcess turns the pictures. A frame that fails is not rebuilt: Fail() and no PostProcess.
#pragma once
#include "Prediction.h"
#include "Reconstruction.h"
#include "SliceState.h"

namespace zolt3w {

class SliceModel {
public:
    // A decoder initialised for this geometry: state clear, every picture sample 128. Slices
    // the writer can code P and R frames for need at least 32 lines (kWriterBadDimension).
    int Init(const Geometry& g);
    // The slices directly above and below in the same picture, or null.
    void SetNeighbours(const SliceModel* above, const SliceModel* below);

    SliceState state;
    const Geometry& geometry() const { return state.geometry(); }

    // P and R frames: the 31 luma lines (and 31 or 15 chroma lines) above and below the slice in
    // the previous and older pictures, as a decoder fills them before predicting.
    void PrepareReferences(int frameType);
    // The frame `state` holds, into the current picture. I frames always succeed; P and R frames
    // fail (false, nothing written) when a fetch would leave a reference plane's share.
    bool Reconstruct(int frameType);
    // Only the prediction of a P or R frame with these motion records (no mirror lines, no
    // residuals, no block filters) into a picture of this geometry; false as Reconstruct.
    bool Predict(const std::vector<MotionRecord>& motion, PictureBuffer& target) const;
    // After a rebuilt frame: the picture just decoded becomes the previous one (and after an I
    // frame also the older one, with a valid picture state); nothing for a skip frame.
    void PostProcess(int frameType);
    // A frame that failed: no valid picture, nothing turns.
    void Fail() { state.pictureState = kPictureNone; }

    const PictureBuffer& Current() const { return pictures_[current_]; }
    const PictureBuffer& Previous() const { return pictures_[previous_]; }
    const PictureBuffer& Older() const { return pictures_[older_]; }
    bool LastWasIntra() const { return lastWasIntra_; }

private:
    PictureBuffer pictures_[3];
    int previous_ = 0, current_ = 1, spare_ = 2, older_ = 2;
    bool lastWasIntra_ = false, beforeLastWasIntra_ = false;
    const SliceModel* above_ = nullptr;
    const SliceModel* below_ = nullptr;
};

} // namespace zolt3w
