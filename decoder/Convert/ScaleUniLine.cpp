/*
 * Builds a chain of one or two line scalers for a pair of widths and runs a line through it. Build
 * puts an enlarging doubler or restore in first_, and a reduction or a single-step scaler in
 * second_; either may be empty. SetLine rebuilds the chain when widths, bits or flags change, and
 * ScaleWidth calls it for every line. Between two stages the line rests in the thread's Stage
 * scratch.
 */
#include "Convert/ScaleUniLine.h"

#include "Convert/ScaleScratch.h"

namespace {

// The same tolerances as the first two tests of CScaleRestore, so a pair that passes here is not
// refused there for its ratio.
bool NearRestore(int64_t s, int64_t d)
{
    return (4 * s > 3 * d ? 4 * s - 3 * d : 3 * d - 4 * s) < 5 || (3 * s > 2 * d ? 3 * s - 2 * d : 2 * d - 3 * s) < 4;
}

}  // namespace

bool CScaleUniLine::SetLine(int s, int d, int bits)
{
    if (s <= 0 || d <= 0 || bits <= 0)
        return false;
    // A change of flag or mode builds the stages again even for the same widths.
    if (anamorph == builtAnamorph_ && mode == builtMode_ && Keeps(s, d, bits))
        return true;
    first_.reset();
    second_.reset();
    builtAnamorph_ = anamorph;
    builtMode_ = mode;
    if (!Build(s, d, bits)) {
        // nothing half-built stays behind: the scaler writes nothing until configured again
        first_.reset();
        second_.reset();
        // Keeps refuses widths of 0 and no positive width matches them, so the next call has to
        // build again.
        Store(0, 0, bits_);
        return false;
    }
    Store(s, d, bits);
    return true;
}

bool CScaleUniLine::Build(int s, int d, int bits)
{
    const int64_t a = s, b = d;
    if (a >= b) {
        // 2048 to 1920 gives 30720 on both sides of the first test, 4096 to 1920 gives 61440 in
        // the second.
        if (15 * a == 16 * b || 15 * a == 32 * b)
            second_ = std::make_unique<CScale2KHD>();
        else
            second_ = std::make_unique<CScaleSimple>();
        return second_->SetLine(s, d, bits);
    }
    bool reduce16to15 = false;
    // 1024 to 1920, for example: doubled to 2048, then reduced 16:15. This comes before the mode
    // is looked at, so it applies in every mode.
    if (30 * a == 16 * b) {
        first_ = std::make_unique<CScaleLanczos>();
        reduce16to15 = true;
    } else if (anamorph && NearRestore(a, b)) {
        first_ = std::make_unique<CScaleRestore>();
    } else if (mode == 3 || mode == 0) {
        if (mode == 3)
            second_ = std::make_unique<CScaleSpline>();
        else
            second_ = std::make_unique<CScaleSimple>();
        return second_->SetLine(s, d, bits);
    } else {
        auto lanczos = std::make_unique<CScaleLanczos>();
        lanczos->linear = mode < 2;
        first_ = std::move(lanczos);
    }
    if (!first_->SetLine(s, d, bits))
        return false;
    // The first stage is called with the width it makes (a doubling overshoots d): configured for
    // that, its calls from several threads leave it untouched.
    const int w = first_->GetDstWidth(s);
    if (!first_->SetLine(s, w, bits))
        return false;
    // 720 to 1920 doubles twice to 2880, and the second stage brings that down to 1920. Where the
    // first stage lands on d, it writes dst alone.
    if (w == d)
        return true;
    if (reduce16to15)
        second_ = std::make_unique<CScale2KHD>();
    else
        second_ = std::make_unique<CScaleSimple>();
    return second_->SetLine(w, d, bits);
}

int CScaleUniLine::GetDstWidth(int w) const
{
    if (first_)
        w = first_->GetDstWidth(w);
    if (second_)
        w = second_->GetDstWidth(w);
    return w;
}

int CScaleUniLine::GetSrcWidth(int w) const
{
    // The inverse runs the stages backwards, from the destination to the source.
    if (second_)
        w = second_->GetSrcWidth(w);
    if (first_)
        w = first_->GetSrcWidth(w);
    return w;
}

void CScaleUniLine::ScaleWidth(const void* src, int s, void* dst, int d)
{
    if (!SetLine(s, d, bits_))
        return;
    if (first_ && second_) {
        // Asked of the stage instead of stored, so half-width chroma works: after 720 to 1920, a
        // line of 360 gives 1440, half of what both stages are configured for, and neither is
        // rebuilt.
        const int w = first_->GetDstWidth(s);
        void* stage = ScaleScratch(ScaleScratchUse::Stage, size_t(w) * size_t(SampleBytes()));
        if (!stage)
            return;
        first_->ScaleWidth(src, s, stage, w);
        second_->ScaleWidth(stage, w, dst, d);
    } else if (first_) {
        first_->ScaleWidth(src, s, dst, d);
    } else if (second_) {
        second_->ScaleWidth(src, s, dst, d);
    }
}
