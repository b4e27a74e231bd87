// ZOLT3 frames of a panning picture made by the test writer, cut into slices and views as a
// stream carries them, with the pictures a decoder shows after each: what the codec host must
// show, sample for sample.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Common/VideoFrame.h"
#include "Zolt3Writer.h"

namespace hosttest {

// Kinds of frames: I, P (coded differences of the panning picture), R (a refresh row coded
// intra), V (vertical motion across the slice borders, no coefficients), S (skip).
class ViewsStream {
public:
    // Views of width x the sum of the heights each, one slice per height.
    ViewsStream(int width, const std::vector<int>& heights, int views, int sampling, uint32_t seed = 5)
        : width_(width), sampling_(sampling)
    {
        for (int h : heights)
            lines_ += h;
        big_ = zolt3w::MakeTestPicture(width + 64, lines_ + 64, sampling, seed);
        for (int v = 0; v < views; ++v) {
            encoders_.push_back(std::make_unique<zolt3w::InterEncoder>());
            ok_ = ok_ && encoders_.back()->Init(width, heights, sampling) == 0;
        }
    }

    bool ok() const { return ok_; }
    int Lines() const { return lines_; }

    // The next frame of every view; false when the writer refuses it.
    bool Next(char kind)
    {
        ++t_;
        x2_ = 32 + (t_ * 3) % 40;
        y2_ = 32 + (t_ * 5) % 30;
        frames_.assign(encoders_.size(), zolt3w::EncodedFrame());
        for (size_t v = 0; v < encoders_.size(); ++v) {
            const zolt3w::Picture source = zolt3w::PanPicture(big_, x2_ + int(v) * 8, y2_, width_, lines_);
            zolt3w::InterEncoder& enc = *encoders_[v];
            zolt3w::InterOptions o;
            o.seed = uint32_t(t_);
            int r = 0;
            switch (kind) {
            case 'I': r = enc.EncodeI(source, zolt3w::IFrameOptions(), frames_[v]); break;
            case 'S': r = enc.EncodeSkip(frames_[v]); break;
            case 'V':
                o.vectorX = t_ % 2 ? 3 : -2;
                o.vectorY = t_ % 2 ? 44 : -40;
                o.noCoefficients = true;
                r = enc.EncodeInter(nullptr, o, frames_[v]);
                break;
            default:
                o.type = kind == 'R' ? zolt3w::kFrameR : zolt3w::kFrameP;
                o.refreshPosition = 0;
                o.refreshCount = kind == 'R' ? 2 : 0;
                o.intraRefresh = kind == 'R';
                o.vectorX = 3;
                o.vectorY = -2;
                o.unitSize = zolt3w::kUnitsMixed;
                o.jitter = 1;
                o.residual = zolt3w::kResidualCoded;
                r = enc.EncodeInter(&source, o, frames_[v]);
                break;
            }
            if (r != 0)
                return false;
        }
        return true;
    }

    // The slice frames of the last frame, view after view.
    std::vector<std::vector<uint8_t>> Slices() const
    {
        std::vector<std::vector<uint8_t>> s;
        for (const zolt3w::EncodedFrame& f : frames_)
            for (const zolt3w::EncodedSlice& e : f.slices)
                s.push_back(e.frame.bytes);
        return s;
    }
    const zolt3w::EncodedFrame& Frame(int view) const { return frames_[size_t(view)]; }

private:
    int width_, sampling_, lines_ = 0;
    bool ok_ = true;
    int t_ = 0, x2_ = 0, y2_ = 0;
    zolt3w::Picture big_;
    std::vector<std::unique_ptr<zolt3w::InterEncoder>> encoders_;
    std::vector<zolt3w::EncodedFrame> frames_;
};

// The first `lines` lines of a decoded picture as the writer's picture.
inline zolt3w::Picture Shown(const VideoFrame& p, int lines)
{
    const uint8_t* planes[3] = {p.Y, p.U, p.V};
    const int strides[3] = {p.pitch, p.pitchC, p.pitchC};
    return zolt3w::Picture::FromPlanes(planes, strides, p.width, lines, int(p.sampling));
}

// Lines [top, top + lines) of the decoded picture equal the writer's.
inline testing::AssertionResult SameRows(const VideoFrame& p, const zolt3w::Picture& want, int top, int lines)
{
    const zolt3w::Picture got = zolt3w::CropRows(Shown(p, top + lines), top, lines);
    const zolt3w::Picture exp = zolt3w::CropRows(want, top, lines);
    const int diff = zolt3w::MaxAbsDiff(got, exp);
    if (diff == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "lines " << top << ".." << top + lines << " differ by up to " << diff;
}

}  // namespace hosttest
