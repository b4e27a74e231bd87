/*
 * Runs video frames through the loaded colour LUTs on a compute device, either into a packed
 * output or back into their own planes. Init comes first: it opens the device and queue and builds
 * one pipeline per combination of flags and sampling, which the dispatches later pick by index.
 * Loading a LUT fills a new buffer and then swaps it in under mx_. PackFrame and Inplace hold the
 * same lock while they read the slots and encode, and Complete commits and unlocks. Frames and
 * outputs are wrapped without a copy, so their memory must stay alive until the command buffer has
 * completed.
 */
#include "Convert/MetalLut.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Common/Log.h"
#include "Convert/BandGeometry.h"
#include "Convert/LutKernels.h"
#include "Metal/Metal.h"
#include "Services/SmpTask.h"

namespace {

const char kTag[] = "MLUT";

// ---- the bands of a dispatch on the worker pools ----

int BandTask(int64_t job, int64_t context, int64_t band, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    // The pool's tasks carry only 64-bit integers, so the job and its context travel as numbers
    // and are cast back here, exactly as PoolRun packed them.
    reinterpret_cast<MTLBandJob>(job)(reinterpret_cast<void*>(context), int(band));
    return 0;
}

int PoolWidth() { return int(SMP_GetNum()); }

// Runs the bands in batches from a task array on the stack: 150 bands go as 64, 64 and 22. Zero
// bands run nothing.
void PoolRun(MTLBandJob job, void* context, int bands)
{
    constexpr int kBatch = 64;
    SmpTask tasks[kBatch];
    for (int first = 0; first < bands; first += kBatch) {
        const int n = std::min(kBatch, bands - first);
        for (int i = 0; i < n; ++i)
            tasks[i].Set(2, BandTask, reinterpret_cast<int64_t>(job), reinterpret_cast<int64_t>(context), first + i);
        // The wait is needed before the next batch, because the loop then refills the same tasks,
        // and before returning, because the array and the caller's context may go away.
        SMP_RunGroupAndWait(tasks, unsigned(n));
    }
}

// Static storage, because the device layer is given a pointer to this table in Init.
const MTLDispatchRunner kPools = {PoolWidth, PoolRun};

// The six packings the pack kernel writes.
bool Packable(VideoPack pack)
{
    return pack == VP_R210 || pack == VP_AB30 || pack == VP_AR30 || pack == VP_BGRA || pack == VP_R10L ||
           pack == VP_UYVY;
}

// Gives up one reference and clears the pointer, so a repeated call does nothing and a cleared
// slot reads as empty.
template <class T>
void Release(T*& object)
{
    if (object)
        object->release();
    object = nullptr;
}

// Rounds up to whole groups: 1921 pixels at width 32 take 61 groups, which cover 1952 positions.
// The last group can reach past the row, which is why the blocks carry the true width as well.
size_t Groups(int pixels, size_t width) { return (size_t(pixels) + width - 1) / width; }

}  // namespace

// ---- creation ----

bool MetalLut::Init()
{
    device_ = MTLCreateSystemDefaultDevice();
    if (!device_) {
        LogPrint(5, LogTimer(), kTag, "MTL Device not opened");
        return false;
    }
    queue_ = device_->newCommandQueue();
    if (!queue_) {
        LogPrint(5, LogTimer(), kTag, "MTL Queue not allocated!");
        return false;
    }
    LogPrint(3, LogTimer(), kTag, "Try to create MTL LIB");
    // The kernels have to be registered before the default library is asked for, and the runner
    // set before the first dispatch.
    LutKernelsRegister();
    MTLSetDispatchRunner(&kPools);
    MTLLibrary* library = device_->newDefaultLibrary();
    if (!library) {
        LogPrint(5, LogTimer(), kTag, "Failed to load default Metal library");
        return false;
    }
    // Builds one pipeline: bit i of the flags becomes function constant i, and the sampling
    // becomes constant 5. A failure is logged and gives nullptr without stopping Init, so a
    // missing variant shows up only when a frame needs it.
    auto build = [this, library](const char* name, int flags, uint32_t sampling) -> MTLComputePipelineState* {
        MTLFunctionConstantValues* values = new (std::nothrow) MTLFunctionConstantValues;
        if (!values)
            return nullptr;
        for (int i = 0; i < 5; ++i) {
            const bool on = (flags >> i) & 1;
            values->setConstantValue(&on, MTLDataTypeBool, size_t(i));
        }
        values->setConstantValue(&sampling, MTLDataTypeUInt, 5);
        NSError error;
        MTLComputePipelineState* state = nullptr;
        MTLFunction* function = library->newFunctionWithName(name, values, &error);
        if (!function) {
            LogPrint(5, LogTimer(), kTag, "Failed to retrieve kernel %s, err=%s", name, error.localizedDescription());
        } else {
            state = device_->newComputePipelineStateWithFunction(function, &error);
            if (!state)
                LogPrint(5, LogTimer(), kTag, "Unable to compile kernel %s, err=%s", name,
                         error.localizedDescription());
            function->release();
        }
        values->release();
        return state;
    };
    // The index is 3 * flags + sampling, so flags 5 with sampling 2 is entry 17. PackFrame and
    // Inplace compute the same index, so the two sides must change together.
    for (int flags = 0; flags < kLutFlagCombos; ++flags) {
        for (uint32_t sampling = 0; sampling < 3; ++sampling)
            pack_[3 * flags + int(sampling)] = build(kLutKernelPack, flags, sampling);
        for (uint32_t sampling = 0; sampling < 3; ++sampling)
            inplace_[3 * flags + int(sampling)] = build(kLutKernelInplace, flags, sampling);
    }
    blank_ = build(kLutKernelBlank, 0, 0);
    library->release();
    LogPrint(3, LogTimer(), kTag, "MTL Init finished");
    return true;
}

MetalLut::~MetalLut()
{
    if (device_)
        LogPrint(3, LogTimer(), kTag, "Release LUT objects");
    if (queue_) {
        // Work still queued finishes first: the queue runs its buffers in order.
        if (MTLCommandBuffer* last = queue_->commandBuffer()) {
            // An empty command buffer serves as the marker: once it has completed, so have those
            // committed before it.
            last->commit();
            last->waitUntilCompleted();
            last->release();
        }
    }
    // The tables and pipelines go only after that wait. The queue and the device go last, as the
    // other objects were made from them.
    RemCube(art_);
    RemCube(cal_);
    Release(curve_.buffer);
    Release(falseColor_);
    for (int i = 0; i < kLutPipelines; ++i) {
        Release(pack_[i]);
        Release(inplace_[i]);
    }
    Release(blank_);
    Release(queue_);
    Release(device_);
}

// ---- LUT slots ----

bool MetalLut::AddCube(Cube& slot, const ColorLut3D& lut, const char* name)
{
    if (!lut.table || lut.size <= 0) {
        LogPrint(5, LogTimer(), kTag, "Empty %s specified", name);
        return false;
    }
    const size_t bytes = lut.Entries() * 3 * sizeof(float);
    // The copy is made before the lock is taken, so a large table does not hold up frames being
    // encoded. If it fails, or the cube is larger than kLut3DMax, the LUT loaded before stays in
    // use.
    MTLBuffer* buffer = device_ && lut.size <= kLut3DMax
                            ? device_->newBufferWithBytes(lut.table, bytes, MTLResourceStorageModeShared)
                            : nullptr;
    LogPrint(3, LogTimer(), kTag, "MTL Alloc %s dim %i buffer %iB from %p - %s", name, lut.size, int(bytes),
             static_cast<const void*>(lut.table), buffer ? "OK" : "FAIL");
    if (!buffer)
        return false;
    std::lock_guard<MutexObj> hold(mx_);
    // Command buffers already encoded keep their own reference to the old table, so replacing it
    // here does not pull it away from a running frame.
    Release(slot.buffer);
    slot.buffer = buffer;
    slot.size = lut.size;
    return true;
}

void MetalLut::RemCube(Cube& slot)
{
    std::lock_guard<MutexObj> hold(mx_);
    Release(slot.buffer);
    slot.size = 0;
}

bool MetalLut::AddArt3D(const ColorLut3D& lut) { return AddCube(art_, lut, "ArtLUT"); }
void MetalLut::RemArt3D() { RemCube(art_); }
bool MetalLut::AddCal3D(const ColorLut3D& lut) { return AddCube(cal_, lut, "CalLUT"); }
void MetalLut::RemCal3D() { RemCube(cal_); }

// The lock makes the read consistent, but the answer can be out of date once it is returned. The
// dispatches therefore look at the slots again under their own lock.
bool MetalLut::HasArt3D()
{
    std::lock_guard<MutexObj> hold(mx_);
    return art_.buffer;
}

bool MetalLut::HasCal3D()
{
    std::lock_guard<MutexObj> hold(mx_);
    return cal_.buffer;
}

bool MetalLut::HasCal1D()
{
    std::lock_guard<MutexObj> hold(mx_);
    return curve_.buffer;
}

bool MetalLut::HasFalseColor()
{
    std::lock_guard<MutexObj> hold(mx_);
    return falseColor_;
}

// Rounds the length up to whole pages: with 4096-byte pages, 1025 floats are 4100 bytes and take
// 8192. The storage is managed, so whoever fills the buffer must report the change with
// didModifyRange before the device reads it.
MTLBuffer* MetalLut::NewFloats(size_t count)
{
    const size_t page = MTLPageSize();
    const size_t bytes = (count * sizeof(float) + page - 1) / page * page;
    return device_ ? device_->newBufferWithLength(bytes, MTLResourceStorageModeManaged) : nullptr;
}

// Takes over the caller's reference to the buffer. Count, layout and domain change together with
// it under the lock, since BindTables describes the curve from all of them. A null buffer empties
// the slot and resets the domain to 0..1.
void MetalLut::SetCurve(MTLBuffer* buffer, int count, bool three, float domainMin, float domainMax)
{
    std::lock_guard<MutexObj> hold(mx_);
    Release(curve_.buffer);
    curve_.buffer = buffer;
    curve_.count = buffer ? count : 0;
    curve_.three = three;
    curve_.domainMin = buffer ? domainMin : 0.0f;
    curve_.domainMax = buffer ? domainMax : 1.0f;
}

// A null curve or a count of zero or less removes the loaded curve and counts as success. The
// other two overloads refuse such input and keep what is loaded.
bool MetalLut::AddCal1D(const unsigned short* curve, int count)
{
    if (!curve || count <= 0) {
        SetCurve(nullptr, 0, false, 0.0f, 1.0f);
        return true;
    }
    if (count > kLut1DMax) {
        LogPrint(5, LogTimer(), kTag, "1D LUT of %i entries refused", count);
        return false;
    }
    MTLBuffer* buffer = NewFloats(size_t(count));
    if (!buffer)
        return false;
    float* f = static_cast<float*>(buffer->contents());
    // Full scale maps to exactly 1.0: 65535 becomes 1 and 0 stays 0.
    for (int i = 0; i < count; ++i)
        f[i] = float(curve[i]) / 65535.0f;
    buffer->didModifyRange(0, buffer->length());
    SetCurve(buffer, count, false, 0.0f, 1.0f);
    return true;
}

// Loads a single curve, stored once and marked as not split by channel. A refusal or a failed
// allocation leaves the current curve in place.
bool MetalLut::AddCal1D(const ColorLut1D& curve)
{
    if (!curve.data || curve.count <= 0 || curve.count > kLut1DMax) {
        LogPrint(5, LogTimer(), kTag, "1D LUT of %i entries refused", curve.count);
        return false;
    }
    MTLBuffer* buffer = NewFloats(size_t(curve.count));
    if (!buffer)
        return false;
    float* f = static_cast<float*>(buffer->contents());
    for (int i = 0; i < curve.count; ++i)
        f[i] = curve.Normalised(i);
    buffer->didModifyRange(0, buffer->length());
    SetCurve(buffer, curve.count, false, 0.0f, 1.0f);
    return true;
}

bool MetalLut::AddCal1D(const ColorLut1D3& curves)
{
    const int n = curves.count;
    // Float entries are recognised by their size. Only these use the domain given with the curves;
    // integer entries are normalised and always span 0..1.
    const bool floats = ColorLut1D::EntryBytes(curves.bits) == sizeof(float);
    // Float curves span their domain, which needs a slope.
    bool whole = n > 0 && n <= kLut1DMax && (!floats || curves.domainMin < curves.domainMax);
    // Each channel needs at least n entries; a longer one is cut to its first n, so that all three
    // share one length.
    for (const ColorLut1D& c : curves.curve)
        whole = whole && c.data && c.count >= n;
    if (!whole) {
        LogPrint(5, LogTimer(), kTag, "1D LUT of %i entries refused", n);
        return false;
    }
    // The kernels take the domain minimum from behind the three curves.
    MTLBuffer* buffer = NewFloats(3 * size_t(n) + 1);
    if (!buffer)
        return false;
    const float lo = floats ? curves.domainMin : 0.0f, hi = floats ? curves.domainMax : 1.0f;
    float* f = static_cast<float*>(buffer->contents());
    // The curves lie one behind the other, entry i of curve k at k * n + i. With n = 1024 they
    // start at 0, 1024 and 2048, and the domain minimum sits at 3072, the one extra float
    // allocated above.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < n; ++i)
            f[size_t(k) * size_t(n) + size_t(i)] = curves.curve[k].Normalised(i);
    f[3 * size_t(n)] = lo;
    buffer->didModifyRange(0, buffer->length());
    SetCurve(buffer, n, true, lo, hi);
    return true;
}

// Paints the records into a table of four floats per luma code. No records means the table is
// removed, which also succeeds.
bool MetalLut::AddFalseColor(const FalseColorRec* records, int count)
{
    if (!records || count <= 0) {
        std::lock_guard<MutexObj> hold(mx_);
        Release(falseColor_);
        return true;
    }
    MTLBuffer* buffer = NewFloats(size_t(kLutFalseColorEntries) * 4);
    if (!buffer)
        return false;
    float* e = static_cast<float*>(buffer->contents());
    // Codes outside all bands get no colour and a fourth value of 1, the same values a band with
    // alpha 0 would write.
    for (int i = 0; i < kLutFalseColorEntries; ++i)
        e[4 * i] = e[4 * i + 1] = e[4 * i + 2] = 0.0f, e[4 * i + 3] = 1.0f;
    // NaN has to become 0 before the clamp: std::clamp would let it through, and converting it to
    // an int index is undefined.
    auto unit = [](float v) { return std::clamp(std::isnan(v) ? 0.0 : double(v), 0.0, 1.0); };
    for (int r = 0; r < count; ++r) {  // later bands paint over earlier ones
        const FalseColorRec& rec = records[r];
        const double lo = unit(rec.low), hi = unit(rec.high), alpha = unit(rec.alpha);
        // Reversed limits are put in order, and both ends are included, so a band with equal
        // limits still paints one entry. In a table of 4096 entries, limits 0.25 and 0.5 paint
        // 1023 to 2047.
        const int first = int(std::min(lo, hi) * (kLutFalseColorEntries - 1));
        const int last = int(std::max(lo, hi) * (kLutFalseColorEntries - 1));
        for (int i = first; i <= last; ++i) {
            float* p = e + 4 * i;
            // The colour is stored already multiplied by alpha, with the remaining share in the
            // fourth value: red 1 at alpha 0.25 gives 0.25 and 0.75. A later band replaces these
            // values and does not blend with them.
            p[0] = float(unit(rec.r) * alpha);
            p[1] = float(unit(rec.g) * alpha);
            p[2] = float(unit(rec.b) * alpha);
            p[3] = float(1.0 - alpha);
        }
    }
    buffer->didModifyRange(0, buffer->length());
    // Only the swap is locked; the table was filled while no other thread could see it.
    std::lock_guard<MutexObj> hold(mx_);
    Release(falseColor_);
    falseColor_ = buffer;
    return true;
}

// Only while LUTs are loaded: frames without LUTs keep the processor's packers.
bool MetalLut::HasPack(VideoPack pack) { return Packable(pack) && HasAnyLut(); }

// ---- encoding ----

int MetalLut::FlagsInUse() const
{
    // Takes no lock itself. The caller must hold mx_ and keep it until BindTables has run, or the
    // flags could name a table that has since been removed.
    int flags = 0;
    if (curve_.buffer && curve_.count > 0)
        flags |= LUT_FLAG_CAL1D;
    if (art_.buffer && art_.size > 0)
        flags |= LUT_FLAG_ART3D;
    if (cal_.buffer && cal_.size > 0)
        flags |= LUT_FLAG_CAL3D;
    if (falseColor_)
        flags |= LUT_FLAG_FALSECOLOR;
    return flags;
}

void MetalLut::BindTables(MTLComputeCommandEncoder* encoder, int flags)
{
    // One block describes the cubes and the curve, with size 0 for those not in use. False colour
    // needs no entry in it, because its table has a fixed size.
    if (flags & (LUT_FLAG_CAL1D | LUT_FLAG_ART3D | LUT_FLAG_CAL3D)) {
        const LutTableBytes table = LutTableBlock((flags & LUT_FLAG_ART3D) ? art_.size : 0,
                                                  (flags & LUT_FLAG_CAL3D) ? cal_.size : 0,
                                                  (flags & LUT_FLAG_CAL1D) ? curve_.count : 0, curve_.three,
                                                  curve_.domainMin, curve_.domainMax);
        // setBytes copies the block into the command, so the local may go out of scope before the
        // kernel runs.
        encoder->setBytes(table.data(), table.size(), LUT_SLOT_TABLES);
    }
    if (flags & LUT_FLAG_ART3D)
        encoder->setBuffer(art_.buffer, 0, LUT_SLOT_ART3D);
    if (flags & LUT_FLAG_CAL3D)
        encoder->setBuffer(cal_.buffer, 0, LUT_SLOT_CAL3D);
    if (flags & LUT_FLAG_CAL1D)
        encoder->setBuffer(curve_.buffer, 0, LUT_SLOT_CAL1D);
    if (flags & LUT_FLAG_FALSECOLOR)
        encoder->setBuffer(falseColor_, 0, LUT_SLOT_FALSECOLOR);
}

// Keeps the last block and rebuilds it only when encoding, colour family, bit depth or range
// changes. The caller must hold mx_, and the reference is good only until the next call with
// another format overwrites it.
const LutInputBytes& MetalLut::InputBlock(const VideoFmt& fmt)
{
    const int key[4] = {int(fmt.encoding), int(LutFamily(fmt.space)), fmt.bits, int(fmt.range)};
    if (!input_.valid || memcmp(key, input_.key, sizeof key) != 0) {
        input_.bytes = LutInputBlock(fmt.encoding, fmt.bits, fmt.range, fmt.space);
        memcpy(input_.key, key, sizeof key);
        input_.valid = true;
    }
    return input_.bytes;
}

// Works like InputBlock but with a cache of its own, so a source and an output of different
// formats do not push each other out on every frame.
const LutQuantBytes& MetalLut::QuantBlock(EColorEncoding encoding, int bits, EPixelRange range, EColorSpace space)
{
    const int key[4] = {int(encoding), int(LutFamily(space)), bits, int(range)};
    if (!quant_.valid || memcmp(key, quant_.key, sizeof key) != 0) {
        quant_.bytes = LutQuantBlock(encoding, bits, range, space);
        memcpy(quant_.key, key, sizeof key);
        quant_.valid = true;
    }
    return quant_.bytes;
}

// A buffer without a copy must start and end on page boundaries, so the start is rounded down and
// the distance handed back as the offset. With 4096-byte pages, address 20580 and length 8000 give
// start 20480, offset 100 and a span of 8192. The caller adds the offset to each binding.
MTLBuffer* MetalLut::Wrap(const void* p, size_t length, size_t* offset)
{
    const size_t page = MTLPageSize();
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    const uintptr_t start = at / page * page;
    *offset = size_t(at - start);
    const size_t span = (*offset + length + page - 1) / page * page;
    return device_->newBufferWithBytesNoCopy(reinterpret_cast<void*>(start), span, MTLResourceStorageModeShared);
}

void MetalLut::Blank(MTLCommandBuffer* cmd, MTLBuffer* out, size_t offset, int width, int rows,
                     const LutPackBytes& pack)
{
    // Empty areas are skipped here, so PackFrame can ask for every border without checking first.
    // A missing blank kernel also skips the step, and the frame is still packed.
    if (!blank_ || width <= 0 || rows <= 0)
        return;
    MTLComputeCommandEncoder* enc = cmd->computeCommandEncoder();
    if (!enc)
        return;
    const LutBlankBytes block = LutBlankBlock(width, rows);
    const size_t e = blank_->threadExecutionWidth();
    enc->setComputePipelineState(blank_);
    enc->setBytes(block.data(), block.size(), LUT_SLOT_SOURCE);
    enc->setBuffer(out, offset, LUT_SLOT_OUTPUT);
    enc->setBytes(pack.data(), pack.size(), LUT_SLOT_PACK);
    // Each output row is its own row of groups, one thread high, and the rounding is the same as
    // for the picture.
    enc->dispatchThreadgroups(MTLSizeMake(Groups(width, e), size_t(rows), 1), MTLSizeMake(e, 1, 1));
    enc->endEncoding();
}

// Entered with mx_ locked and left with it unlocked; it also uses up the caller's reference to the
// command buffer. With a callback it returns true at once and the outcome arrives as the code, 0
// for success. Without one it waits and returns the outcome itself.
bool MetalLut::Complete(MTLCommandBuffer* cmd, ConvertLutCallback callback, void* context, const VideoFrame* frame)
{
    if (callback) {
        // The handler has to be added before the commit. It captures the context and the frame as
        // plain pointers, so both must live until the callback has run.
        cmd->addCompletedHandler([callback, context, frame](MTLCommandBuffer* done) {
            const NSError* error = done->error();
            const int code = error ? int(error->code) : 0;
            if (code)
                LogPrint(5, LogTimer(), kTag, "CB Error code %i", code);
            callback(context, code, frame, nullptr);
        });
        cmd->commit();
        mx_.unlock();
        cmd->release();
        return true;
    }
    cmd->commit();
    // Committing under the lock keeps the queue in the order of encoding. Unlocking before the
    // wait lets other threads load LUTs or encode frames while this one runs.
    mx_.unlock();
    cmd->waitUntilCompleted();
    const NSError* error = cmd->error();
    if (error)
        LogPrint(5, LogTimer(), kTag, "CB Error code %i", int(error->code));
    cmd->release();
    return !error;
}

// ---- packing ----

bool MetalLut::PackFrame(const VideoFrame* frame, VideoPacked* packed, ConvertLutCallback callback, void* context)
{
    if (!frame || !packed)
        return false;
    return PackFrame(frame, packed->pack, packed->Y, packed->width, packed->height, packed->pitch, packed->range,
                     packed->space, callback, context);
}

bool MetalLut::PackFrame(const VideoFrame* frame, VideoPack pack, void* output, int width, int height, int pitch,
                         EPixelRange range, EColorSpace space, ConvertLutCallback callback, void* context)
{
    // Refusals return false without calling the callback, here and further down, so a caller must
    // not wait for it after a false result.
    if (!pitch || !output || !frame || !device_ || !frame->owned || width <= 0 || height <= 0)
        return false;
    const int bits = VideoPackBitwide(pack);
    const int lineBytes = VideoPackPixlOffset(pack, width, true, nullptr);
    if (!Packable(pack) || pitch < lineBytes) {
        LogPrint(5, LogTimer(), kTag, "No pack into %s of %i bytes a line", TextVideoPack(pack), pitch);
        return false;
    }
    size_t frameOffset, outOffset;
    // One buffer covers the frame's whole allocation, and the three planes are bound as offsets
    // into it.
    MTLBuffer* source = Wrap(frame->owned, frame->ownedSize, &frameOffset);
    if (!source) {
        LogPrint(5, LogTimer(), kTag, "Unable to allocate new frame");
        return false;
    }
    MTLBuffer* out = Wrap(output, size_t(pitch) * size_t(height), &outOffset);
    if (!out) {
        source->release();
        LogPrint(5, LogTimer(), kTag, "Unable to allocate Pack Buff");
        return false;
    }
    // Centred by the band packers' rule; the grid reads only columns the frame has, and columns it
    // lacks are black.
    const BandPlace place = PlaceBand(frame->width, frame->height, width, height, 0, frame->height);
    const int cropRow = place.cropRow, cropCol = place.cropCol, top = place.top, bottom = place.bottom;
    const int rows = place.rows, cols = place.cols;
    const int sample = frame->SampleBytes();
    const bool halvedRows = frame->sampling == SAMPLING_420, halvedCols = frame->sampling != SAMPLING_444;
    // This is the page boundary where the wrapped buffer starts, so the offsets below already
    // include frameOffset.
    const uintptr_t base = reinterpret_cast<uintptr_t>(frame->owned) - frameOffset;
    auto at = [base](const uint8_t* plane, int64_t bytes) { return size_t(reinterpret_cast<uintptr_t>(plane) - base + bytes); };
    const size_t offY = at(frame->Y, int64_t(cropRow) * frame->pitch + int64_t(cropCol) * sample);
    // Chroma follows the crop at its own resolution. Cropping 10 rows and 8 columns at 2 bytes a
    // sample starts chroma 5 rows and 8 bytes in for 4:2:0, but 10 rows and 8 bytes in for 4:2:2.
    const int64_t chroma =
        int64_t(halvedRows ? cropRow / 2 : cropRow) * frame->pitchC + int64_t(halvedCols ? cropCol / 2 : cropCol) * sample;
    const size_t offU = at(frame->U, chroma), offV = at(frame->V, chroma);

    // From here to the commit the lock stays held, so the flags, the cached blocks and the bound
    // tables all belong to the same set of LUTs.
    std::unique_lock<MutexObj> hold(mx_);
    const int flags = FlagsInUse() | (frame->IsWide() ? LUT_FLAG_WIDE : 0);
    const LutSourceBytes src = LutSourceBlock(cols, rows, frame->bits, frame->pitch, frame->pitchC,
                                              frame->encoding == ENCODING_YCC, InputBlock(*frame));
    const LutPackBytes packBlock = LutPackBlock(pitch, pack, QuantBlock(VideoPackEncoding(pack), bits, range, space));
    MTLComputePipelineState* state = pack_[3 * flags + int(CheckESampling(frame->sampling))];
    MTLCommandBuffer* cmd = state ? queue_->commandBuffer() : nullptr;
    if (!cmd) {
        hold.unlock();
        source->release();
        out->release();
        if (!state)
            LogPrint(5, LogTimer(), kTag, "No RGB pack for %s %s %s", (flags & LUT_FLAG_WIDE) ? "W" : "B",
                     (flags & LUT_FLAG_CAL1D) ? "1D" : "", (flags & (LUT_FLAG_ART3D | LUT_FLAG_CAL3D)) ? "3D" : "");
        return false;
    }
    cmd->setLabel("ConvertLutBuff");
    // The output is covered by areas that do not overlap: the bar on top, the picture, the strip
    // to its right and the bar below.
    Blank(cmd, out, outOffset, width, top, packBlock);
    if (MTLComputeCommandEncoder* enc = cmd->computeCommandEncoder()) {
        const size_t e = state->threadExecutionWidth();
        enc->setComputePipelineState(state);
        enc->setBuffer(source, offY, LUT_SLOT_PLANE0);
        enc->setBuffer(source, offU, LUT_SLOT_PLANE1);
        enc->setBuffer(source, offV, LUT_SLOT_PLANE2);
        enc->setBytes(src.data(), src.size(), LUT_SLOT_SOURCE);
        enc->setBuffer(out, outOffset + size_t(top) * size_t(pitch), LUT_SLOT_OUTPUT);
        enc->setBytes(packBlock.data(), packBlock.size(), LUT_SLOT_PACK);
        BindTables(enc, flags);
        enc->dispatchThreadgroups(MTLSizeMake(Groups(cols, e), size_t(rows), 1), MTLSizeMake(e, 1, 1));
        enc->endEncoding();
    }
    if (cols < width) {  // the frame is narrower: the rest of its rows black
        int reached;
        // The strip starts at the byte offset reported for cols, and its width is counted from the
        // pixel reported with it, so that start and width agree.
        const int skip = VideoPackPixlOffset(pack, cols, true, &reached);
        Blank(cmd, out, outOffset + size_t(top) * size_t(pitch) + size_t(skip), width - reached, rows, packBlock);
    }
    Blank(cmd, out, outOffset + size_t(top + rows) * size_t(pitch), width, bottom, packBlock);
    source->release();  // the command buffer keeps both
    out->release();
    // This gives up ownership without unlocking; otherwise the mutex would be unlocked a second
    // time when hold is destroyed.
    hold.release();  // Complete unlocks
    return Complete(cmd, callback, context, frame);
}

// ---- in place ----

bool MetalLut::InplaceFrame(VideoFrame* frame, ConvertLutCallback callback, void* context)
{
    return frame && Inplace(frame, *frame, 0, frame->height, true, callback, context);
}

bool MetalLut::InplaceSlice(VideoFrame* frame, const VideoFmt& format, int firstRow, int endRow)
{
    // A slice has no callback, so the call returns only when its rows are done. The given format
    // sets how results are quantised, while the source is still read in the frame's own format.
    return frame && Inplace(frame, format, firstRow, endRow, false, nullptr, nullptr);
}

bool MetalLut::Inplace(VideoFrame* frame, const VideoFmt& format, int firstRow, int endRow, bool whole,
                       ConvertLutCallback callback, void* context)
{
    if (!device_ || !frame->owned)
        return false;
    // Rows of 4:2:0 start on a chroma row; the kernel writes samples of the frame's own width.
    if (firstRow < 0 || endRow > frame->height || firstRow > endRow ||
        (frame->sampling == SAMPLING_420 && (firstRow & 1)) || format.IsWide() != frame->IsWide()) {
        LogPrint(5, LogTimer(), kTag, "No in-place rows %i..%i of %i (%i-bit %s frame as %i bits)", firstRow, endRow,
                 frame->height, frame->bits, TextESampling(frame->sampling), format.bits);
        return false;
    }
    std::unique_lock<MutexObj> hold(mx_);
    const int luts = FlagsInUse();
    // Without LUTs or rows the frame is left as it is and the call succeeds. The lock is dropped
    // first because the callback runs right here, on the caller's thread, and may call back into
    // this object.
    if (!luts || firstRow == endRow) {
        hold.unlock();
        if (callback)
            callback(context, 0, frame, nullptr);  // nothing to wait for
        return true;
    }
    const int rows = endRow - firstRow;
    const bool halvedRows = frame->sampling == SAMPLING_420;
    const int chromaFirst = halvedRows ? firstRow / 2 : firstRow;
    // An odd end row still needs the chroma row it shares: rows 4 up to 9 of 4:2:0 use chroma rows
    // 2, 3 and 4, so the count is 10 / 2 - 2 = 3.
    const int chromaRows = halvedRows ? (endRow + 1) / 2 - chromaFirst : rows;
    MTLBuffer* planes[3] = {};
    size_t offset[3] = {};
    if (whole) {
        size_t base;
        planes[0] = Wrap(frame->owned, frame->ownedSize, &base);
        if (!planes[0]) {
            hold.unlock();
            LogPrint(5, LogTimer(), kTag, "Unable to allocate new frame");
            return false;
        }
        const uintptr_t start = reinterpret_cast<uintptr_t>(frame->owned) - base;
        const uint8_t* p[3] = {frame->Y, frame->U, frame->V};
        for (int k = 0; k < 3; ++k)
            offset[k] = size_t(reinterpret_cast<uintptr_t>(p[k]) - start);
        for (int k = 1; k < 3; ++k) {
            // Each entry gets a reference of its own, so the release loops below work the same for
            // one shared buffer and for three separate ones.
            planes[0]->retain();
            planes[k] = planes[0];
        }
    } else {
        static const char* const kNames[3] = {"bufG", "bufB", "bufR"};
        // A slice wraps only its own rows of each plane, so row 0 of the kernel is firstRow of the
        // frame.
        const uint8_t* first[3] = {frame->Y + int64_t(firstRow) * frame->pitch,
                                   frame->U + int64_t(chromaFirst) * frame->pitchC,
                                   frame->V + int64_t(chromaFirst) * frame->pitchC};
        const size_t bytes[3] = {size_t(rows) * size_t(frame->pitch), size_t(chromaRows) * size_t(frame->pitchC),
                                 size_t(chromaRows) * size_t(frame->pitchC)};
        for (int k = 0; k < 3; ++k) {
            planes[k] = Wrap(first[k], bytes[k], &offset[k]);
            if (!planes[k]) {
                hold.unlock();
                // The array starts out null, so planes not wrapped yet are skipped when the
                // earlier ones are given back.
                for (MTLBuffer* b : planes)
                    if (b)
                        b->release();
                LogPrint(5, LogTimer(), kTag, "Unable to allocate %s", kNames[k]);
                return false;
            }
        }
    }
    const int flags = luts | (frame->IsWide() ? LUT_FLAG_WIDE : 0);
    const int sampling = int(CheckESampling(frame->sampling));
    MTLComputePipelineState* state = inplace_[3 * flags + sampling];
    MTLCommandBuffer* cmd = state ? queue_->commandBuffer() : nullptr;
    if (!cmd) {
        hold.unlock();
        for (MTLBuffer* b : planes)
            b->release();
        if (!state)
            LogPrint(5, LogTimer(), kTag, "No RGB IPL for %s %s %s %s S%i", (flags & LUT_FLAG_WIDE) ? "W" : "B",
                     (flags & LUT_FLAG_CAL1D) ? "1D" : "", (flags & LUT_FLAG_ART3D) ? "3D1" : "",
                     (flags & LUT_FLAG_CAL3D) ? "3D2" : "", sampling);
        return false;
    }
    const LutSourceBytes src = LutSourceBlock(frame->width, rows, frame->bits, frame->pitch, frame->pitchC,
                                              frame->encoding == ENCODING_YCC, InputBlock(*frame));
    // The pitch is 0 and no output buffer is bound, because the results go back through the plane
    // bindings with the pitches of the source block.
    const LutPackBytes packBlock =
        LutPackBlock(0, VP_PLAN, QuantBlock(format.encoding, format.bits, format.range, format.space));
    cmd->setLabel("3DLutBuff");
    if (MTLComputeCommandEncoder* enc = cmd->computeCommandEncoder()) {
        const size_t e = state->threadExecutionWidth();
        enc->setComputePipelineState(state);
        for (int k = 0; k < 3; ++k)
            enc->setBuffer(planes[k], offset[k], size_t(LUT_SLOT_PLANE0 + k));
        enc->setBytes(src.data(), src.size(), LUT_SLOT_SOURCE);
        enc->setBytes(packBlock.data(), packBlock.size(), LUT_SLOT_PACK);
        BindTables(enc, flags);
        // Whole rows of the frame are processed with no crop or centring, and the height is that
        // of the slice.
        enc->dispatchThreadgroups(MTLSizeMake(Groups(frame->width, e), size_t(rows), 1), MTLSizeMake(e, 1, 1));
        enc->endEncoding();
    }
    for (MTLBuffer* b : planes)
        b->release();  // the command buffer keeps them
    hold.release();
    return Complete(cmd, callback, context, frame);
}
