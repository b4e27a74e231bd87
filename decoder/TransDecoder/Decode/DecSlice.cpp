/*
 * Decodes one slice of a frame on its own thread and scales the result into the owner's target.
 * Init must succeed first, as it creates the decompressor and the work area it lives in. For each
 * frame the owner sets data, then SliceFunc runs Decode, takes the slice's picture, stamps the
 * owner's view format on it and hands it to the scaler. Failure leaves hasOutput false and the
 * previous picture in use.
 */
#include "TransDecoder/Decode/DecSlice.h"

#include "Common/LeBytes.h"
#include "Common/LogLimiter.h"
#include "TransDecoder/Decode/VideoDecoder.h"
#include "Video/Interface/ZoltDecompress.h"
#include "Video/Interface/ZoltLib.h"

namespace {
constexpr int kSliceThreadPriority = 10;
constexpr int kSkipFrame = 3;
}  // namespace

CDecSlice::CDecSlice(CVideoDecoder& owner, int index) : CSliceThread(owner, index), owner_(owner) {}

CDecSlice::~CDecSlice()
{
    Terminate();  // the thread must not run SliceFunc while this object goes
    delete dec;
}

bool CDecSlice::Init(const ZoltLib* lib)
{
    delete dec;
    lib_ = lib;
    dec = lib->CreateInstance();
    const int bytes = dec ? dec->MemorySize() : 0;
    if (dec)
        LogPrint(3, LogTimer(), "VCOD", "Memory per Decompress-Slice %i", bytes);
    // The order matters: the thread's Init provides the work area that Construct then builds in.
    if (!dec || bytes <= 0 || !CSliceThread::Init(bytes, 0, kSliceThreadPriority) || !HasThread() ||
        dec->Construct(Work(), bytes) != 0) {
        LogPrint(5, LogTimer(), "VCOD", "Slice %i initialization error", Index());
        return false;
    }
    return true;
}

bool CDecSlice::Decode()
{
    if (!data)
        return false;
    int type = 0;
    if (!lib_->CodecReadHeader(data, &type, nullptr, nullptr, nullptr)) {
        LOG_LIMITED(5, "VCOD", "NON ZOLT data frame ERROR! (%p)", (const void*)data);
        dec->SetDirty(true);
        return false;
    }
    const int r = dec->Decompress(data);
    // A frame of this type with a nonzero result carries no new picture but is no error, so the
    // slice is not marked dirty.
    if (type == kSkipFrame && r != 0)
        return false;
    // Only a frame decoded to its end is a new picture: one that failed or was not covered to its
    // last byte leaves the slice's previous picture and never becomes a reference.
    if (r == 0 || int64_t(r) != int64_t(RdLe32(data)) + 4) {
        LOG_LIMITED(5, "VCOD", "Slice %d decompression ERROR", Index());
        dec->SetDirty(true);
        return false;
    }
    return true;
}

int CDecSlice::SliceFunc()
{
    hasOutput = Decode();
    const VideoFmt& view = owner_.viewFmt_;
    picture = dec->GetSlice(!hasOutput);
    picture.full = view.Dim();
    picture.FixHeight();
    picture.interlaced = view.interlaced;
    picture.rate = view.rate;
    picture.space = view.space;
    picture.range = view.range;
    picture.eotf = view.eotf;
    VideoMedia* target = owner_.target_;
    const int v = picture.viewsMinus1;
    // Without a new picture the slice is scaled again only if the owner needs scaling; a view
    // number the target lacks is skipped.
    if (target && v >= 0 && v < target->Views() && v < VideoMedia::MAX_VIEWS && (owner_.scaleNeeded_ || hasOutput))
        owner_.scaler_.ScaleSlice(picture, target->view[v]);
    return hasOutput;
}
