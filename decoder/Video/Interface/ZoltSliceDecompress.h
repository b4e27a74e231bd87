// What the decompressors of both generations do alike over their slice state: the slice's place
// and neighbours, the worker setting, its size, whether its memory is placed, and the dirty state
// (0 dirty, 2 clean; 1, a refresh under way, counts as dirty). Slice is the generation's slice
// record, which has fields of those names.
#pragma once
#include "Video/Interface/ZoltDecompress.h"

template <class Slice>
class ZoltSliceDecompress : public ZoltDecompress, public Slice {
public:
    ZoltSliceDecompress() : Slice{} {}

    bool IsConstructed() const override { return this->arena != nullptr; }
    void SetSlice(int sliceIndex, int sliceTop, int sliceView, ZoltDecompress* up, ZoltDecompress* down) override
    {
        this->index = sliceIndex;
        this->top = sliceTop;
        this->view = sliceView;
        this->above = SliceOf(up);
        this->below = SliceOf(down);
    }
    void SetSMP(bool onPools, int count) override
    {
        this->smp = onPools ? 1 : 0;
        this->smpCount = count;
    }
    VideoDim Dim() const override { return VideoDim{this->width, this->height}; }
    bool IsDirty(bool clear) override
    {
        if (clear)
            this->dirtyState = kDirty;
        return clear || this->dirtyState != kClean;
    }
    void SetDirty(bool dirty) override { this->dirtyState = dirty ? kDirty : kClean; }

    // The state behind a decompressor of this generation handed over by the host; null for
    // another generation's.
    static Slice* SliceOf(ZoltDecompress* d)
    {
        auto* mine = dynamic_cast<ZoltSliceDecompress*>(d);
        return mine ? static_cast<Slice*>(mine) : nullptr;
    }

protected:
    static constexpr int kDirty = 0;
    static constexpr int kClean = 2;
};
