/*
 * Feeds output pictures to the preview slots and runs the thread that finishes them. A picture is
 * configured into the previews first, then cut into slices, and each slice is sampled into the
 * previews that have a request pending, on the calling thread when there are no workers, otherwise
 * on the pool. The previews get one shared event at creation; when it is signalled, the thread
 * calls RenewData on every preview. The free functions reach the previews through PrevWrap, so
 * they find only empty slots until ModuleCreate has run and again after ModuleDestroy.
 */
#include "Modules/Preview/PrevWrap.h"

#include <algorithm>
#include <vector>

#include "Common/CmdLine.h"
#include "Common/Log.h"
#include "Common/SysClock.h"
#include "Convert/ConvertHooks.h"
#include "Modules/Preview/PrevBmp.h"
#include "Modules/Preview/PrevJpeg.h"
#include "Modules/StillImage/FileLoad.h"
#include "Modules/StillImage/FileSave.h"
#include "Services/CpuControl.h"
#include "Services/SmpTask.h"

SPrevWrap PrevWrap;

namespace {
constexpr const char* kTag = "PRVW";
constexpr int kSliceLimit = PreviewSliceLimit();
// Picture area that earns one slice: 1920x1080 is 2073600 pixels, which gives 7 slices if
// kSliceLimit allows that many.
constexpr int64_t kSlicePixels = 278528;
constexpr uint32_t kActiveMs = 10000;

struct Kind {
    bool jpeg;
    int limitW, limitH;
};
// Indexed by EPrevType, so the order must follow the enum. PREV_TIFF_GRAB has no entry and its
// slot stays null.
constexpr Kind kKinds[3] = {{false, 512, 288}, {true, 512, 288}, {true, 2048, 1080}};

template <class F>
void EachPrev(F f)
{
    for (int i = 0; i < SPrevWrap::kSlots; ++i)
        if (SPrev* p = PrevWrap.Slot(i))
            f(*p);
}

// The pool passes plain integers, so the slice pointer travels as an int64_t and is cast back
// here. Several of these can run at once, each with its own index.
int SliceTask(int64_t slice, int64_t index, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t)
{
    PreviewUpdateSlice(int(index), *reinterpret_cast<const VideoSlice*>(slice));
    return 0;
}

// Slices of one picture for the workers: one with a single worker, else by area.
int SliceCount(const VideoFmt& f)
{
    if (SMP_GetNum() <= 1)
        return 1;
    return int(std::clamp<int64_t>(int64_t(f.width) * f.height / kSlicePixels, 1, kSliceLimit));
}

// Count may not exceed kSliceLimit, the size of the task array. The tasks and the slices they
// point to live on the stack, so they must not go out of scope while workers still use them.
void SampleOnPool(VideoSlice* cut, int count)
{
    SmpTask tasks[kSliceLimit];
    for (int i = 0; i < count; ++i)
        tasks[i].Set(1, SliceTask, reinterpret_cast<int64_t>(&cut[i]), i);
    SMP_PutLastAndWait(tasks, unsigned(count));
}
}  // namespace

SPrevWrap::SPrevWrap() : CModule(false, Modules::kOrderPreview) {}

SPrevWrap::~SPrevWrap() { ModuleDestroy(); }

int SPrevWrap::ModuleCreate(CProfSect*, CCmdLine* line)
{
    if (line && line->HasArg("grab")) {
        char grab[256];
        line->GetStr("grab", "", grab);
        // grabbing to files is not offered: the options are only reported
        LogPrint(3, LogTimer(), kTag, "Grab init to %s %i/%i", grab, line->GetInt("grabstart", 0),
                 line->GetInt("grabnum", 1));
    }
    // In Win32 terms an auto-reset event, not signalled at first. An event left from an earlier
    // call is kept, as are previews already made, so a repeated create only fills the gaps.
    if (!event_)
        event_ = CreateEvent(nullptr, 0, 0, nullptr);
    if (!event_)
        return -1;
    int made = 0;
    for (int i = 0; i < 3; ++i) {
        if (prev_[i]) {
            ++made;
            continue;
        }
        SPrev* p = kKinds[i].jpeg ? static_cast<SPrev*>(new SPrevJpeg) : new SPrevBmp;
        // A preview that fails to initialise leaves its slot null and the loop goes on; the module
        // then works with fewer kinds and the result is 1.
        if (!p->Init(kKinds[i].limitW, kKinds[i].limitH, event_)) {
            delete p;
            continue;
        }
        p->Config(PreviewYuv420Fmt(1920, 1080), 1, 16.0 / 9.0, nullptr, false);
        p->SetBlueScreen();
        // The slot is filled last, after the preview has a format and its blue picture.
        prev_[i] = p;
        ++made;
    }
    return made == 3 ? 0 : 1;
}

int SPrevWrap::ModuleStart()
{
    if (started_ || !event_)
        return 1;
    // Must be cleared before the thread exists: a restarted thread that still saw true would leave
    // its loop at once.
    stop_ = false;
    uint32_t id = 0;
    thread_ = CreateThreadD(nullptr, 0, ThreadFunc, this, 0, &id, "Preview");
    if (!thread_)
        return 1;
    started_ = true;
    return 0;
}

uint32_t SPrevWrap::ThreadFunc(void* self)
{
    static_cast<SPrevWrap*>(self)->Run();
    return 0;
}

void SPrevWrap::Run()
{
    threadId_ = GetCurrentThreadId();
    // With a single fast processor, clearing bit 0 would leave none to run on.
    if (CPU_GetFastCpuAmt() > 1)
        CPU_FixAtFastMask(~uint64_t(1));  // away from the first fast processor
    while (!stop_) {
        // The event does not tell which preview signalled it, and several signals can merge into
        // one wake-up, so all previews are visited. A stop also passes through here once before
        // the loop condition is tested.
        WaitForSingleObject(event_, INFINITE);
        for (SPrev* p : prev_)
            if (p)
                p->RenewData();
    }
    LogPrint(3, LogTimer(), kTag, "Thread Exit");
    threadId_ = 0;
}

void SPrevWrap::ModuleStopEvent()
{
    if (!started_)
        return;
    // The flag goes first: woken before it was set, the thread could find it false and go back to
    // its endless wait.
    stop_ = true;
    SetEvent(event_);
}

void SPrevWrap::ModuleStopWait()
{
    if (!started_)
        return;
    while (threadId_ != 0) {
        ModuleStopEvent();
        Sleep(1);
    }
    started_ = false;
}

void SPrevWrap::ModuleClose()
{
    if (thread_) {
        CloseHandle(thread_);
        thread_ = nullptr;
    }
    for (SPrev* p : prev_)
        if (p)
            p->Disable();
}

// The order matters: Run uses both the previews and the event, and the previews were given the
// event at Init, so it is closed last. Pointers and handles are nulled, which makes a second call,
// such as the destructor's, do nothing.
void SPrevWrap::ModuleDestroy()
{
    ModuleStopWait();
    ModuleClose();
    for (SPrev*& p : prev_) {
        delete p;
        p = nullptr;
    }
    if (event_) {
        CloseHandle(event_);
        event_ = nullptr;
    }
}

bool PreviewEnabled() { return PrevWrap.Enabled(); }

bool PreviewIsNeedUpdate()
{
    bool need = false;
    EachPrev([&](SPrev& p) { need = need || p.IsRequested(); });
    return need;
}

void PreviewConfig(const VideoFmt& fmt, int slices, double ratio, VideoFrame* frame)
{
    EachPrev([&](SPrev& p) { p.Config(fmt, slices, ratio, frame, false); });
}

bool PreviewUpdateSlice(int index, const VideoFrame* frame, const VideoDim* whole, const VideoDim* offset)
{
    if (!frame || !whole || !offset)
        return false;
    EachPrev([&](SPrev& p) {
        if (p.IsRequested())
            p.UpdateSlice(index, *frame, *whole, *offset);
    });
    return true;
}

bool PreviewUpdateSlice(int index, const VideoSlice& slice)
{
    return PreviewUpdateSlice(index, &slice, &slice.full, &slice.pos);
}

void PreviewImage(const VideoFrame& picture, double ratio)
{
    if (!picture.Y)
        return;
    // Changed in a local copy because the caller's picture is const.
    VideoFrame frame = picture;
    frame.viewsMinus1 = 0;  // one picture, whatever its format says
    if (SMP_GetNum() == 0) {
        EachPrev([&](SPrev& p) { p.Config(frame.Fmt(), 1, ratio, &frame, true); });
        return;
    }
    VideoSlice cut[kSliceLimit];
    // The count that SplitVertically returns is used from here on, not the one asked for. Config
    // must have it before the first slice is sampled.
    const int count = SplitVertically(&frame, cut, SliceCount(frame.Fmt()), 8, 0);
    EachPrev([&](SPrev& p) { p.Config(frame.Fmt(), count, ratio, nullptr, true); });
    SampleOnPool(cut, count);
}

void PreviewMedia(const VideoMedia* media, double ratio)
{
    if (!media)
        return;
    const int views = std::clamp(media->Views(), 1, VideoMedia::MAX_VIEWS);
    for (int i = 0; i < views; ++i)
        if (!media->view[i].Y || media->view[i].pack != VP_PLAN)
            return;  // only the decoder's planar pictures are sampled
    // The first view's format stands for all views; only the view count is taken from the media
    // record.
    VideoFmt fmt = media->view[0].Fmt();
    fmt.viewsMinus1 = views - 1;
    VideoSlice cut[kSliceLimit];
    if (SMP_GetNum() == 0) {
        EachPrev([&](SPrev& p) { p.Config(fmt, views, ratio, nullptr, false); });
        for (int i = 0; i < views; ++i) {
            // Without workers each view is one slice that covers it whole, at offset zero, so
            // slice i is view i.
            cut[i].SetSlice(media->view[i], media->view[i].Dim(), VideoDim{});
            PreviewUpdateSlice(i, cut[i]);
        }
        return;
    }
    int per = SliceCount(fmt);
    // SliceCount looked at one view's area, so the total has to be fitted to the array: with a
    // limit of 8, say, two views of 7 slices get 4 each.
    if (per * views > kSliceLimit)
        per = kSliceLimit / views;
    int total = 0;
    // Views are appended one after another with the same per, as the slice numbering demands: with
    // 3 slices each, slice 4 belongs to view 4 / 3 = 1.
    for (int i = 0; i < views; ++i)
        total += SplitVertically(&media->view[i], cut + total, per, 8, 0);
    EachPrev([&](SPrev& p) { p.Config(fmt, total, ratio, nullptr, false); });
    SampleOnPool(cut, total);
}

int PreviewSendTo(EPrevType type, int socket)
{
    SPrev* p = PrevWrap.Slot(type);
    return p ? p->SendTo(socket) : 0;
}

void PreviewSetQuality(EPrevType type, int quality)
{
    if (SPrev* p = PrevWrap.Slot(type))
        p->SetQuality(std::clamp(quality, 0, 100));
}

uint32_t PreviewGetActivity()
{
    const uint32_t now = uint32_t(GetTicks());
    uint32_t bits = 0;
    for (int k = PREV_JPEG_SMALL; k <= PREV_JPEG_FULL; ++k)
        if (SPrev* p = PrevWrap.Slot(k); p && now - p->LastFetch() < kActiveMs)
            bits |= 1u << (k - 1);
    return bits;
}

int PreviewSave(const char* path)
{
    SPrev* p = PrevWrap.Slot(PREV_BMP_SMALL);
    std::vector<uint8_t> bmp;
    if (!p || !p->CopyImage(bmp))
        return -100;
    VideoFrame frame;
    // The saver takes planar frames, so the BMP is parsed back into one first. A parser error is
    // returned as it is, and nothing is written then.
    int err = LoadBmpBytes(bmp.data(), bmp.size(), frame, "preview");
    if (err == 0)
        err = FileSave(path, frame, 0);
    frame.Free();
    return err;
}
