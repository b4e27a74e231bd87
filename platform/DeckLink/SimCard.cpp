// The simulated DeckLink card library: cards, modes and attributes from the settings file, frames
// in memory, a stream clock that starts with scheduled playback, completions in schedule order on
// the card's own thread, 48 kHz audio consumed on that clock, and records of what it was given.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Drivers/DeckLink/DeckLinkApi.h"
#include "SimConfig.h"
#include "SimUnpack.h"
#include "WavFile.h"

namespace decklinksim {
namespace {

using Clock = std::chrono::steady_clock;

// Seconds on a clock that does not step back. The zero point is arbitrary, so only the difference
// of two readings has a meaning, as in StreamSeconds.
double Now() { return std::chrono::duration<double>(Clock::now().time_since_epoch()).count(); }

// Spells a four-character code from its highest byte down: 0x41424344 becomes "ABCD".
std::string Code(uint32_t c)
{
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char((c >> (24 - 8 * i)) & 0xFF);
    return s;
}

// Events as JSON lines, one file per process.
class Records {
public:
    // Moves the event file to another folder and closes the previous one. An empty name turns
    // recording off, and a failed fopen has the same effect, because Line drops its text while
    // file_ is null. The same folder again keeps the open file.
    void Open(const std::string& dir)
    {
        std::lock_guard<std::mutex> l(m_);
        if (dir == dir_)
            return;
        if (file_)
            fclose(file_);
        file_ = nullptr;
        dir_ = dir;
        // Append mode, so events already in the folder's file stay ahead of the new ones.
        if (!dir.empty())
            file_ = fopen((dir + "/events.jsonl").c_str(), "a");
    }
    // Usually called with a SimOutput's m_ held. This class takes no other lock inside its own, so
    // the order is the output's lock first, then this one.
    void Line(const std::string& json)
    {
        std::lock_guard<std::mutex> l(m_);
        if (file_) {
            fprintf(file_, "%s\n", json.c_str());
            // Flushed per line, so the events written so far can be read while the process runs
            // and are kept if it dies.
            fflush(file_);
        }
    }
    std::string Dir()
    {
        std::lock_guard<std::mutex> l(m_);
        return dir_;
    }

private:
    std::mutex m_;
    std::string dir_;
    FILE* file_ = nullptr;
};

// Process-wide settings and event file. Readers load the atomic pointer without a lock, so a
// SimConfig must not change once it is published; m only guards the list that owns them.
struct Sim {
    std::atomic<const SimConfig*> config{nullptr};
    std::vector<std::unique_ptr<SimConfig>> configs;  // every one ever read stays: card threads read it
    Records records;
    std::mutex m;

    void Configure(const std::string& text, bool defaultCard)
    {
        std::string error;
        auto c = std::make_unique<SimConfig>(ParseSimConfig(text, &error));
        if (!error.empty())
            fprintf(stderr, "decklink sim: ignored %s\n", error.c_str());
        // Has to happen before the pointer is published below, as the settings are read without a
        // lock from then on.
        if (c->cards.empty() && defaultCard)
            c->cards.push_back(SimCardConfig{});
        records.Open(c->records);
        std::lock_guard<std::mutex> l(m);
        config = c.get();
        configs.push_back(std::move(c));
    }
};

Sim& TheSim()
{
    // Lives as long as the process: card threads may still run while it exits.
    static Sim* sim = [] {
        auto* s = new Sim;
        const char* path = getenv("ORVEL_DECKLINK_SIM");
        std::string text;
        if (path && *path) {
            std::ifstream in(path);
            std::stringstream ss;
            ss << in.rdbuf();
            text = ss.str();
        }
        // The default card is asked for only when the variable is unset or empty. A named settings
        // file decides alone, even if it lists no card.
        s->Configure(text, !(path && *path));
        return s;
    }();
    return *sim;
}

// Loads the current settings anew on each call, so a later Configure also changes the clock rate
// and the failure switches of cards already running. The reference stays valid because old
// settings are kept.
const SimConfig& Cfg() { return *TheSim().config.load(); }

struct TcValue {
    uint8_t h = 0, m = 0, s = 0, f = 0;
    uint32_t flags = 0, userBits = 0;
};

// Holds a copy of the values made when it was created, so later changes to the frame do not reach
// it and reading it needs no lock.
class SimTimecode final : public BmRefCounted<IDeckLinkTimecode>, private TcValue {
public:
    explicit SimTimecode(const TcValue& v) : TcValue(v) {}
    BMResult GetComponents(uint8_t* hh, uint8_t* mm, uint8_t* ss, uint8_t* ff) override
    {
        *hh = h, *mm = m, *ss = s, *ff = f;
        return BM_S_OK;
    }
    uint32_t GetFlags() override { return flags; }
    BMResult GetTimecodeUserBits(uint32_t* bits) override
    {
        *bits = userBits;
        return BM_S_OK;
    }
};

// A picture in memory with its time codes and ancillary packets. m_ guards the time codes and
// packets only; the pixels are handed out as a bare pointer, so whoever writes them must be done
// before the frame is read elsewhere.
class SimFrame final : public BmRefCounted<IDeckLinkMutableVideoFrame, IDeckLinkVideoFrameAncillaryPackets> {
public:
    // The buffer is rowBytes times the height and starts zeroed. Rows may be longer than the
    // picture needs, so walk them by GetRowBytes and not by width.
    SimFrame(int w, int h, int rowBytes, uint32_t fmt)
        : w_(w), h_(h), row_(rowBytes), fmt_(fmt), bytes_(size_t(rowBytes) * size_t(h))
    {
    }
    BMResult QueryInterface(BMIid iid, void** out) override
    {
        *out = nullptr;
        // The cast to the exact interface comes before the conversion to void*, because with two
        // base interfaces their addresses inside the object differ.
        if (iid == IID_BmAncillaryPackets)
            *out = static_cast<IDeckLinkVideoFrameAncillaryPackets*>(this);
        else if (iid == IID_BmVideoFrame || iid == IID_BmUnknown)
            *out = static_cast<IDeckLinkMutableVideoFrame*>(this);
        if (!*out)
            return BM_E_NOINTERFACE;
        AddRef();
        return BM_S_OK;
    }
    long GetWidth() override { return w_; }
    long GetHeight() override { return h_; }
    long GetRowBytes() override { return row_; }
    uint32_t GetPixelFormat() override { return fmt_; }
    uint32_t GetFlags() override { return 0; }
    BMResult GetBytes(void** buffer) override
    {
        *buffer = bytes_.data();
        return BM_S_OK;
    }
    BMResult GetTimecode(uint32_t format, IDeckLinkTimecode** tc) override
    {
        std::lock_guard<std::mutex> l(m_);
        auto it = tcs_.find(format);
        if (it == tcs_.end()) {
            *tc = nullptr;
            return BM_E_FAIL;
        }
        // A new object for each call; the caller releases it, as RecordFrame does.
        auto* t = new SimTimecode(it->second);
        *tc = t;
        return BM_S_OK;
    }
    BMResult GetAncillaryData(void** anc) override
    {
        *anc = nullptr;
        return BM_E_NOTIMPL;
    }
    BMResult SetTimecodeFromComponents(uint32_t format, uint8_t h, uint8_t m, uint8_t s, uint8_t f,
                                       uint32_t flags) override
    {
        if (format != bmd::TcVitcField1 && format != bmd::TcVitcField2 && format != bmd::TcLtc)
            return BM_E_INVALIDARG;
        std::lock_guard<std::mutex> l(m_);
        // Setting a format a second time replaces its components and flags but keeps its user
        // bits.
        TcValue& t = tcs_[format];
        t.h = h, t.m = m, t.s = s, t.f = f, t.flags = flags;
        return BM_S_OK;
    }
    BMResult SetTimecodeUserBits(uint32_t format, uint32_t bits) override
    {
        std::lock_guard<std::mutex> l(m_);
        auto it = tcs_.find(format);
        // User bits attach to an existing time code, so SetTimecodeFromComponents has to come
        // first for the same format.
        if (it == tcs_.end())
            return BM_E_FAIL;
        it->second.userBits = bits;
        return BM_S_OK;
    }
    BMResult AttachPacket(IDeckLinkAncillaryPacket* p) override
    {
        if (!p)
            return BM_E_INVALIDARG;
        std::lock_guard<std::mutex> l(m_);
        // The frame keeps its own reference until DetachAllPackets or its destruction, so the
        // caller may release the packet right away.
        p->AddRef();
        packets_.push_back(p);
        return BM_S_OK;
    }
    BMResult DetachAllPackets() override
    {
        std::lock_guard<std::mutex> l(m_);
        for (IDeckLinkAncillaryPacket* p : packets_)
            p->Release();
        packets_.clear();
        tcs_.clear();  // a reused frame starts without time codes
        return BM_S_OK;
    }
    BMResult GetPacket(uint32_t i, IDeckLinkAncillaryPacket** p) override
    {
        std::lock_guard<std::mutex> l(m_);
        // S_FALSE with a null pointer marks the end, which lets a caller count i upwards until it
        // appears. A packet that is found comes with a reference for the caller.
        if (i >= packets_.size()) {
            *p = nullptr;
            return BM_S_FALSE;
        }
        *p = packets_[i];
        (*p)->AddRef();
        return BM_S_OK;
    }

private:
    // Private, so outside code cannot put a frame on the stack or delete it directly while others
    // still hold references.
    ~SimFrame() override
    {
        for (IDeckLinkAncillaryPacket* p : packets_)
            p->Release();
    }
    int w_, h_, row_;
    uint32_t fmt_;
    std::vector<uint8_t> bytes_;
    std::mutex m_;
    std::map<uint32_t, TcValue> tcs_;
    std::vector<IDeckLinkAncillaryPacket*> packets_;
};

class SimDisplayMode final : public BmRefCounted<IDeckLinkDisplayMode> {
public:
    explicit SimDisplayMode(const SimMode& m) : m_(m) {}
    BMResult GetName(char* name, uint32_t size) override
    {
        // snprintf below cuts a long name and still terminates it, but that needs room for at
        // least one byte.
        if (!size)
            return BM_E_INVALIDARG;
        snprintf(name, size, "%s", m_.name.c_str());
        return BM_S_OK;
    }
    uint32_t GetDisplayMode() override { return m_.code; }
    long GetWidth() override { return m_.width; }
    long GetHeight() override { return m_.height; }
    BMResult GetFrameRate(int64_t* d, int64_t* s) override
    {
        *d = m_.duration, *s = m_.scale;
        return BM_S_OK;
    }
    uint32_t GetFieldDominance() override { return m_.dominance; }
    uint32_t GetFlags() override { return m_.flags; }

private:
    SimMode m_;
};

// Walks its own copy of the mode list, so it does not depend on the output that made it. Each step
// creates a new mode object for the caller.
class SimModeIterator final : public BmRefCounted<IDeckLinkDisplayModeIterator> {
public:
    explicit SimModeIterator(std::vector<SimMode> modes) : modes_(std::move(modes)) {}
    BMResult Next(IDeckLinkDisplayMode** mode) override
    {
        if (i_ >= modes_.size()) {
            *mode = nullptr;
            return BM_S_FALSE;
        }
        *mode = new SimDisplayMode(modes_[i_++]);
        return BM_S_OK;
    }

private:
    std::vector<SimMode> modes_;
    size_t i_ = 0;
};

// One queued frame. Time and duration count in units of 1/scale seconds, and the entry owns one
// reference to the frame, given up by Flush or after completion. The index numbers accepted
// frames, so it runs ahead of the completed count after a flush: with 3 completed and 2 flushed,
// the next frame has index 5 but completes as number 3.
struct Scheduled {
    IDeckLinkVideoFrame* frame;
    int64_t time, duration, scale;
    int32_t result;
    int64_t index;
};

// The output half of one card: video schedule, audio and the stream clock.
class SimOutput final : public IDeckLinkOutput {
public:
    SimOutput(const SimCardConfig& card, int number) : card_(card), number_(number)
    {
        // A card without modes of its own offers the standard list.
        modes_ = card.modes.empty() ? StandardModes() : card.modes;
    }

    BMResult QueryInterface(BMIid iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    BMResult DoesSupportVideoMode(uint32_t mode, uint32_t fmt, uint32_t, int32_t* result,
                                  IDeckLinkDisplayMode** resultMode) override
    {
        const bool modeOk = std::any_of(modes_.begin(), modes_.end(), [&](const SimMode& m) { return m.code == mode; });
        // An empty format set stands for no restriction.
        const bool fmtOk = card_.formats.empty() || card_.formats.count(fmt);
        *result = modeOk && fmtOk ? bmd::ModeSupported : bmd::ModeNotSupported;
        if (resultMode)
            *resultMode = nullptr;
        return BM_S_OK;
    }
    BMResult GetDisplayModeIterator(IDeckLinkDisplayModeIterator** it) override
    {
        *it = new SimModeIterator(modes_);
        return BM_S_OK;
    }
    BMResult EnableVideoOutput(uint32_t mode, uint32_t flags) override
    {
        // Settings can make the card look taken by someone else, with the same error as a second
        // enable without a disable between.
        if (Cfg().busyOnEnable)
            return BM_E_ACCESSDENIED;
        std::lock_guard<std::mutex> l(m_);
        if (videoEnabled_)
            return BM_E_ACCESSDENIED;
        videoEnabled_ = true;
        mode_ = mode;
        Event("{\"ev\":\"enable_video\",\"mode\":\"" + Code(mode) + "\",\"flags\":" + std::to_string(flags) + "}");
        // The new threads first wait for m_, so they see the state only after this method has
        // returned.
        StartThreads();
        return BM_S_OK;
    }
    BMResult DisableVideoOutput() override
    {
        std::lock_guard<std::mutex> l(m_);
        if (!videoEnabled_)
            return BM_E_FAIL;
        videoEnabled_ = false;
        // Frames still queued are released here without a completion callback. The counters go on,
        // so numbers in the records do not repeat after a new enable.
        Flush();
        Event("{\"ev\":\"disable_video\",\"completed\":" + std::to_string(completed_) + "}");
        return BM_S_OK;
    }
    BMResult CreateVideoFrame(int32_t w, int32_t h, int32_t rowBytes, uint32_t fmt, uint32_t,
                              IDeckLinkMutableVideoFrame** frame) override
    {
        if (w <= 0 || h <= 0 || rowBytes <= 0 || w > 8192 || h > 4320) {
            *frame = nullptr;
            return BM_E_INVALIDARG;
        }
        *frame = new SimFrame(w, h, rowBytes, fmt);
        return BM_S_OK;
    }
    BMResult ScheduleVideoFrame(IDeckLinkVideoFrame* frame, int64_t time, int64_t duration, int64_t scale) override;
    BMResult SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* cb) override
    {
        std::unique_lock<std::mutex> l(m_);
        // Waits until a running callback has returned, so afterwards the old object is no longer
        // in use and may be destroyed. For the same reason this must not be called from inside
        // that callback: it would wait for itself.
        cv_.wait(l, [&] { return !videoCallbackBusy_; });
        videoCb_ = cb;
        return BM_S_OK;
    }
    BMResult GetBufferedVideoFrameCount(uint32_t* count) override
    {
        std::lock_guard<std::mutex> l(m_);
        *count = uint32_t(queue_.size());
        return BM_S_OK;
    }
    BMResult EnableAudioOutput(uint32_t rate, uint32_t type, uint32_t channels, uint32_t) override
    {
        // Only 48 kHz 16-bit audio with 1 to 64 channels is taken; the mixing and counting code
        // relies on these units.
        if (rate != 48000 || type != 16 || channels < 1 || channels > 64)
            return BM_E_INVALIDARG;
        std::lock_guard<std::mutex> l(m_);
        audioEnabled_ = true;
        channels_ = int(channels);
        // Starts over: blocks left from an earlier session are dropped and the consumed position
        // returns to 0.
        audio_.clear();
        consumed_ = 0;
        // The sound file is opened only when a records folder is set, and its channel count is
        // fixed at this point.
        if (!TheSim().records.Dir().empty() && !wav_)
            wav_.reset(new CWavWriter), wav_->Open(TheSim().records.Dir() + "/audio.wav", 48000, uint16_t(channels));
        Event("{\"ev\":\"enable_audio\",\"channels\":" + std::to_string(channels) + "}");
        StartThreads();
        return BM_S_OK;
    }
    BMResult DisableAudioOutput() override
    {
        std::lock_guard<std::mutex> l(m_);
        // Ends further rendering, but a callback already running is not waited for;
        // SetAudioCallback does that.
        audioEnabled_ = false;
        prerolling_ = false;
        audio_.clear();
        // Closed before the writer is dropped, so the file is finished at this point.
        if (wav_)
            wav_->Close(), wav_.reset();
        return BM_S_OK;
    }
    BMResult ScheduleAudioSamples(void* buffer, uint32_t frames, int64_t streamTime, int64_t scale,
                                  uint32_t* written) override;
    BMResult BeginAudioPreroll() override
    {
        if (Cfg().prerollFails)
            return BM_E_FAIL;
        std::lock_guard<std::mutex> l(m_);
        // From here on AudioLoop asks the callback for samples, although the clock stands still
        // until StartScheduledPlayback.
        prerolling_ = true;
        return BM_S_OK;
    }
    BMResult GetBufferedAudioSampleFrameCount(uint32_t* count) override
    {
        std::lock_guard<std::mutex> l(m_);
        int64_t n = 0;
        // Counts only the part of a block that the clock has not passed: a block at 0 with 1600
        // frames and 480 consumed adds 1120. A block wholly behind adds 0, not a negative number.
        for (const auto& [start, samples] : audio_)
            n += std::max<int64_t>(start + int64_t(samples.size()) / channels_ - std::max(start, consumed_), 0);
        *count = uint32_t(n);
        return BM_S_OK;
    }
    BMResult SetAudioCallback(IDeckLinkAudioOutputCallback* cb) override
    {
        std::unique_lock<std::mutex> l(m_);
        // As for video, this returns only once a running render callback is over, and so must not
        // be called from within it.
        cv_.wait(l, [&] { return !audioCallbackBusy_; });
        audioCb_ = cb;
        return BM_S_OK;
    }
    BMResult StartScheduledPlayback(int64_t start, int64_t scale, double speed) override
    {
        // Only normal speed is simulated. The scale is checked because it divides the start time
        // below.
        if (scale <= 0 || speed != 1.0)
            return BM_E_INVALIDARG;
        std::lock_guard<std::mutex> l(m_);
        if (running_)
            return BM_E_FAIL;
        running_ = true;
        prerolling_ = false;
        // The stream clock begins at the given time, not at 0: start 3003 at scale 30000 puts it
        // at 0.1001 s. wall0_ marks the real moment that belongs to it.
        startSeconds_ = double(start) / double(scale);
        wall0_ = Now();
        Event("{\"ev\":\"start\",\"time\":" + std::to_string(start) + ",\"scale\":" + std::to_string(scale) + "}");
        cv_.notify_all();
        return BM_S_OK;
    }
    BMResult StopScheduledPlayback(int64_t, int64_t* actual, int64_t) override
    {
        std::lock_guard<std::mutex> l(m_);
        if (actual)
            *actual = 0;
        // Stopping twice is no error, and only the first stop leaves a record.
        if (!running_)
            return BM_S_OK;
        // Queued frames stay where they are; they wait for a new start or for the flush in
        // DisableVideoOutput.
        running_ = false;
        Event("{\"ev\":\"stop\",\"completed\":" + std::to_string(completed_) + "}");
        cv_.notify_all();
        return BM_S_OK;
    }
    BMResult IsScheduledPlaybackRunning(bool* running) override
    {
        std::lock_guard<std::mutex> l(m_);
        *running = running_;
        if (running_ && stalled_)
            return BM_E_FAIL;  // the card stopped answering
        return BM_S_OK;
    }
    BMResult GetScheduledStreamTime(int64_t scale, int64_t* time, double* speed) override
    {
        std::lock_guard<std::mutex> l(m_);
        // The simulated failure applies during playback only, so a stopped card still answers,
        // with time 0 and speed 0.
        if (running_ && Cfg().streamTimeFails)
            return BM_E_FAIL;
        *time = int64_t(StreamSeconds() * double(scale));
        *speed = running_ ? 1.0 : 0.0;
        return BM_S_OK;
    }

    int Number() const { return number_; }

private:
    // ---- under m_ ----
    double StreamSeconds() const
    {
        // With neverStart the card reports that it runs while its clock stays at 0, so frames
        // ending later than that remain queued.
        if (!running_ || Cfg().neverStart)
            return 0;
        // Real time since the start, scaled: with clockRate 2, half a second of waiting moves the
        // stream by one second.
        return startSeconds_ + (Now() - wall0_) * Cfg().clockRate;
    }
    void Event(const std::string& json) { TheSim().records.Line(json); }
    void Flush()
    {
        // Each entry gives back the reference taken in ScheduleVideoFrame, and the record tells a
        // flushed frame from a completed one.
        for (Scheduled& s : queue_) {
            Event("{\"ev\":\"flushed\",\"index\":" + std::to_string(s.index) + "}");
            s.frame->Release();
        }
        queue_.clear();
    }
    void StartThreads()
    {
        // Video and audio share the two threads, so whichever is enabled first starts them and
        // later enables do nothing here.
        if (threadsStarted_)
            return;
        threadsStarted_ = true;
        // The card's threads live as long as the process, like a driver's.
        std::thread([this] { CompletionLoop(); }).detach();
        // Both detached threads keep using this object, which therefore must not be destroyed
        // while the process runs.
        std::thread([this] { AudioLoop(); }).detach();
    }
    void CompletionLoop();
    void AudioLoop();
    void RecordFrame(const Scheduled& s);
    void ConsumeAudio(int64_t upTo);

    SimCardConfig card_;
    int number_;
    std::vector<SimMode> modes_;
    std::mutex m_;
    std::condition_variable cv_;
    bool threadsStarted_ = false;
    bool videoEnabled_ = false, audioEnabled_ = false, prerolling_ = false, running_ = false;
    // Set when the configured number of completions is reached; CompletionLoop then takes no more
    // frames.
    bool stalled_ = false;
    uint32_t mode_ = 0;
    double startSeconds_ = 0, wall0_ = 0;
    std::deque<Scheduled> queue_;
    int64_t scheduled_ = 0, completed_ = 0;
    IDeckLinkVideoOutputCallback* videoCb_ = nullptr;
    IDeckLinkAudioOutputCallback* audioCb_ = nullptr;
    // True while the callback runs without m_. The setters wait for false before they replace the
    // pointer.
    bool videoCallbackBusy_ = false, audioCallbackBusy_ = false;
    int channels_ = 2;
    std::map<int64_t, std::vector<int16_t>> audio_;  // by first sample position
    // The end of what the clock has already used, in sample frames from stream time 0. It only
    // grows while audio stays enabled.
    int64_t consumed_ = 0;
    std::unique_ptr<CWavWriter> wav_;
    friend class SimCard;
};

// Limits the frames waiting in the queue. One being completed no longer counts, so its callback
// can schedule the replacement.
constexpr int kMaxInFlight = 4;

BMResult SimOutput::ScheduleVideoFrame(IDeckLinkVideoFrame* frame, int64_t time, int64_t duration, int64_t scale)
{
    if (!frame || scale <= 0 || duration <= 0)
        return BM_E_INVALIDARG;
    std::lock_guard<std::mutex> l(m_);
    if (!videoEnabled_)
        return BM_E_ACCESSDENIED;
    // Refused, not blocked: the caller keeps its frame, as no reference has been taken yet.
    if (queue_.size() >= size_t(kMaxInFlight)) {
        Event("{\"ev\":\"refused\",\"reason\":\"more than 4 in flight\",\"time\":" + std::to_string(time) + "}");
        return BM_E_ACCESSDENIED;
    }
    const double now = StreamSeconds();
    const double start = double(time) / double(scale), end = double(time + duration) / double(scale);
    int32_t result = bmd::FrameCompleted;
    // The verdict is fixed at scheduling time. With time 100, duration 100 and scale 2500 the
    // frame covers 0.04 to 0.08 s: at 0.05 s it is late, at 0.09 s dropped. Before playback starts
    // it counts as completed. A dropped frame is queued all the same, so each accepted frame that
    // is not flushed can get its callback.
    if (running_ && now > end)
        result = bmd::FrameDropped;
    else if (running_ && now > start)
        result = bmd::FrameDisplayedLate;
    // The queue's own reference, which lets the caller release the frame before it has been shown.
    frame->AddRef();
    queue_.push_back(Scheduled{frame, time, duration, scale, result, scheduled_});
    Event("{\"ev\":\"schedule\",\"index\":" + std::to_string(scheduled_) + ",\"time\":" + std::to_string(time) +
          ",\"duration\":" + std::to_string(duration) + ",\"scale\":" + std::to_string(scale) +
          ",\"now\":" + std::to_string(now) + ",\"result\":" + std::to_string(result) + "}");
    ++scheduled_;
    cv_.notify_all();
    return BM_S_OK;
}

// Writes down what a completed frame carried: time codes, ancillary packets, HDR values and, on
// request, the picture. CompletionLoop calls it with m_ held and before completed_ is raised, so
// the first frame is number 0. It must also precede the callback, after which the owner may reuse
// the frame.
void SimOutput::RecordFrame(const Scheduled& s)
{
    IDeckLinkVideoFrame* f = s.frame;
    const std::string idx = std::to_string(completed_);
    static const uint32_t kTcs[] = {bmd::TcVitcField1, bmd::TcVitcField2, bmd::TcLtc};
    for (uint32_t fmt : kTcs) {
        IDeckLinkTimecode* tc = nullptr;
        // A format without a time code is normal and leaves no record.
        if (f->GetTimecode(fmt, &tc) != BM_S_OK || !tc)
            continue;
        uint8_t h, m, sec, fr;
        uint32_t bits = 0;
        tc->GetComponents(&h, &m, &sec, &fr);
        tc->GetTimecodeUserBits(&bits);
        Event("{\"ev\":\"timecode\",\"frame\":" + idx + ",\"format\":\"" + Code(fmt) + "\",\"h\":" + std::to_string(h) +
              ",\"m\":" + std::to_string(m) + ",\"s\":" + std::to_string(sec) + ",\"f\":" + std::to_string(fr) +
              ",\"flags\":" + std::to_string(tc->GetFlags()) + ",\"user\":" + std::to_string(bits) + "}");
        tc->Release();
    }
    void* p = nullptr;
    if (f->QueryInterface(IID_BmAncillaryPackets, &p) == BM_S_OK && p) {
        auto* packets = static_cast<IDeckLinkVideoFrameAncillaryPackets*>(p);
        IDeckLinkAncillaryPacket* pk = nullptr;
        // The index runs until GetPacket reports the end; each packet found is released after its
        // record is written.
        for (uint32_t i = 0; packets->GetPacket(i, &pk) == BM_S_OK && pk; ++i) {
            const void* data = nullptr;
            uint32_t size = 0;
            std::string words;
            // Sizes are in bytes, so 16-bit words number half of them: 20 bytes give 10 words.
            // Packets that do not offer 16-bit data are asked for 8-bit data instead.
            if (pk->GetBytes(bmd::AncUInt16, &data, &size) == BM_S_OK) {
                for (uint32_t k = 0; k < size / 2; ++k)
                    words += (k ? "," : "") + std::to_string(static_cast<const uint16_t*>(data)[k]);
            } else if (pk->GetBytes(bmd::AncUInt8, &data, &size) == BM_S_OK) {
                for (uint32_t k = 0; k < size; ++k)
                    words += (k ? "," : "") + std::to_string(static_cast<const uint8_t*>(data)[k]);
            }
            Event("{\"ev\":\"vanc\",\"frame\":" + idx + ",\"line\":" + std::to_string(pk->GetLineNumber()) +
                  ",\"did\":" + std::to_string(pk->GetDID()) + ",\"sdid\":" + std::to_string(pk->GetSDID()) +
                  ",\"words\":[" + words + "]}");
            pk->Release();
        }
        packets->Release();
    }
    if (f->GetFlags() & bmd::FrameContainsHDRMetadata) {
        void* mp = nullptr;
        if (f->QueryInterface(IID_BmFrameMetadata, &mp) == BM_S_OK && mp) {
            auto* meta = static_cast<IDeckLinkVideoFrameMetadataExtensions*>(mp);
            // These presets are what the record shows for a value the frame does not supply.
            int64_t eotf = -1, space = 0;
            double cll = 0, fall = 0, mmax = 0, mmin = 0;
            meta->GetInt(bmd::MetaEotf, &eotf);
            meta->GetInt(bmd::MetaColorspace, &space);
            meta->GetFloat(bmd::MetaMaxCLL, &cll);
            meta->GetFloat(bmd::MetaMaxFALL, &fall);
            meta->GetFloat(bmd::MetaMaxMastering, &mmax);
            meta->GetFloat(bmd::MetaMinMastering, &mmin);
            char line[256];
            snprintf(line, sizeof line,
                     "{\"ev\":\"hdr\",\"frame\":%s,\"eotf\":%lld,\"space\":\"%s\",\"maxcll\":%g,\"maxfall\":%g,"
                     "\"master_max\":%g,\"master_min\":%g}",
                     idx.c_str(), static_cast<long long>(eotf), Code(uint32_t(space)).c_str(), cll, fall, mmax, mmin);
            Event(line);
            meta->Release();
        }
    }
    // The frame number selects the picture, and without a records folder there is no place to
    // write it.
    if (Cfg().pngFrames.count(completed_) && !TheSim().records.Dir().empty()) {
        // Encoding a 16-bit picture takes longer than a frame: a copy is written beside the card's
        // clock, so the dump does not hold the completions back.
        void* bytes = nullptr;
        f->GetBytes(&bytes);
        const long rowBytes = f->GetRowBytes();
        const int width = int(f->GetWidth()), height = int(f->GetHeight());
        const uint32_t format = f->GetPixelFormat();
        auto copy = std::make_shared<std::vector<uint8_t>>(static_cast<const uint8_t*>(bytes),
                                                           static_cast<const uint8_t*>(bytes) + size_t(rowBytes) * size_t(height));
        char name[64];
        // Frame 12 becomes "/frame-000012.png"; the padding keeps the files in order by name.
        snprintf(name, sizeof name, "/frame-%06lld.png", static_cast<long long>(completed_));
        const std::string path = TheSim().records.Dir() + name;
        // Captures by value only, as the frame may be released or reused, and this call may be
        // over, before the thread gets to work. The record appears once the file is written, and
        // not at all if unpacking or writing fails.
        std::thread([copy, rowBytes, width, height, format, path] {
            std::vector<uint16_t> rgb;
            if (UnpackFrame(format, copy->data(), rowBytes, width, height, &rgb) &&
                WritePng16(path.c_str(), rgb, width, height))
                TheSim().records.Line("{\"ev\":\"png\",\"file\":\"" + path + "\"}");
        }).detach();
    }
}

// Takes frames off the queue one at a time once the stream clock passes their end, records them
// and reports them. m_ is held except during waits and the callback. Only the front is looked at,
// so completions follow the order of scheduling even if a later frame has an earlier time.
void SimOutput::CompletionLoop()
{
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
        const double rate = Cfg().clockRate;
        if (!running_ || queue_.empty() || stalled_) {
            cv_.wait_for(l, std::chrono::milliseconds(2));
            continue;
        }
        const Scheduled& front = queue_.front();
        // A frame completes when its display time is over, not when it begins: time 2002, duration
        // 1001 and scale 30000 complete at 0.1001 s.
        const double end = double(front.time + front.duration) / double(front.scale);
        const double now = StreamSeconds();
        if (now < end) {
            // The division turns stream time into real time. The 2 ms limit lets the loop notice
            // new settings, which change without a signal on cv_.
            cv_.wait_for(l, std::chrono::duration<double>(std::min((end - now) / rate, 0.002)));
            continue;
        }
        const int64_t limit = Cfg().noCompletionsAfter;
        // A negative limit means none. With a limit of 5 the frames 0 to 4 complete and the sixth
        // stays in the queue, as if the hardware had hung.
        if (limit >= 0 && completed_ >= limit) {
            stalled_ = true;
            Event("{\"ev\":\"stalled\",\"completed\":" + std::to_string(completed_) + "}");
            continue;
        }
        // Copied before the pop, which would leave the reference named front dangling.
        Scheduled s = queue_.front();
        queue_.pop_front();
        RecordFrame(s);
        Event("{\"ev\":\"complete\",\"index\":" + std::to_string(s.index) + ",\"frame\":" + std::to_string(completed_) +
              ",\"result\":" + std::to_string(s.result) + ",\"at\":" + std::to_string(now) +
              ",\"pixels\":\"" + Code(s.frame->GetPixelFormat()) + "\"}");
        ++completed_;
        IDeckLinkVideoOutputCallback* cb = videoCb_;
        // Set while m_ is still held, so a setter cannot slip in between reading the callback and
        // calling it.
        videoCallbackBusy_ = true;
        // The callback usually schedules the next frame, which takes m_; calling it with the lock
        // held would deadlock.
        l.unlock();
        if (cb)
            cb->ScheduledFrameCompleted(s.frame, s.result);
        // Gives up the queue's reference only after the callback, which still receives the frame.
        s.frame->Release();
        l.lock();
        videoCallbackBusy_ = false;
        // Wakes a setter that waits for the callback to end.
        cv_.notify_all();
    }
}

// Plays the audio from the last position up to upTo, in sample frames, and writes it to the sound
// file if there is one. Successive calls join without gap or overlap, because each begins where
// the previous one ended.
void SimOutput::ConsumeAudio(int64_t upTo)
{
    if (upTo <= consumed_)
        return;
    const int ch = channels_;
    // Zero-filled, so stretches that no block covers come out as silence.
    std::vector<int32_t> out(size_t(upTo - consumed_) * size_t(ch), 0);
    for (auto it = audio_.begin(); it != audio_.end();) {
        const int64_t start = it->first, frames = int64_t(it->second.size()) / ch;
        // Only the overlap of block and window is copied. With 480 consumed, upTo 720 and a block
        // of 200 frames at 400, positions 480 to 599 fill the first 120 output frames and the
        // other 120 stay silent. Where blocks overlap, the one that starts later wins, as the map
        // is in order of start.
        for (int64_t p = std::max(start, consumed_); p < std::min(start + frames, upTo); ++p)
            for (int c = 0; c < ch; ++c)
                out[size_t(p - consumed_) * size_t(ch) + size_t(c)] = int32_t(it->second[size_t((p - start) * ch + c)]) * 65536;
        // A block that ends within the window is used up; one that reaches beyond it is kept for
        // the next call.
        it = start + frames <= upTo ? audio_.erase(it) : std::next(it);
    }
    if (wav_)
        wav_->Write(out.data(), uint32_t(upTo - consumed_));
    consumed_ = upTo;
}

// Asks the callback for samples at a steady pace, during preroll and playback, and lets the clock
// use up what was delivered.
void SimOutput::AudioLoop()
{
    std::unique_lock<std::mutex> l(m_);
    for (;;) {
        const double rate = Cfg().clockRate;
        // Aims at 5 ms of stream time per round, so a faster clock asks more often, but waits at
        // least 0.5 ms: rate 2 gives 2.5 ms, rate 20 the minimum. A signal on cv_ can end the wait
        // sooner.
        cv_.wait_for(l, std::chrono::duration<double>(std::max(0.005 / rate, 0.0005)));
        if (!audioEnabled_ || !audioCb_)
            continue;
        const bool preroll = prerolling_ && !running_;
        if (!preroll && !running_)
            continue;
        IDeckLinkAudioOutputCallback* cb = audioCb_;
        audioCallbackBusy_ = true;
        // Released because the callback delivers through ScheduleAudioSamples, which takes m_
        // itself.
        l.unlock();
        cb->RenderAudioSamples(preroll);
        l.lock();
        audioCallbackBusy_ = false;
        cv_.notify_all();
        // Checked again, since playback or audio may have been switched off while m_ was free.
        // During preroll nothing is consumed, so the samples pile up for the start.
        if (running_ && audioEnabled_)
            ConsumeAudio(int64_t(StreamSeconds() * 48000));
    }
}

BMResult SimOutput::ScheduleAudioSamples(void* buffer, uint32_t frames, int64_t streamTime, int64_t scale,
                                         uint32_t* written)
{
    // Positions have to come in 48 kHz units, so streamTime is directly a sample position.
    if (!buffer || scale != 48000)
        return BM_E_INVALIDARG;
    std::lock_guard<std::mutex> l(m_);
    if (!audioEnabled_)
        return BM_E_ACCESSDENIED;
    const auto* s = static_cast<const int16_t*>(buffer);
    // Copies the samples, so the buffer can be reused at once. A block at a position already
    // present replaces the earlier one. The buffer must hold frames times the enabled channel
    // count.
    audio_[streamTime].assign(s, s + size_t(frames) * size_t(channels_));
    if (written)
        *written = frames;
    return BM_S_OK;
}

// One object answers for the card's status, attributes, configuration and notifications, and owns
// the output as a member. Which of the first three it admits to comes from the settings.
class SimCard final : public IDeckLink,
                      public IDeckLinkStatus,
                      public IDeckLinkAttributes,
                      public IDeckLinkConfiguration,
                      public IDeckLinkNotification {
public:
    SimCard(const SimCardConfig& c, int n) : card_(c), output_(c, n)
    {
        // Starts with the widest link the card has; quad wins when both are set.
        link_ = c.quad ? bmd::LinkQuad : c.dual ? bmd::LinkDual : bmd::LinkSingle;
    }
    BMResult QueryInterface(BMIid iid, void** out) override
    {
        *out = nullptr;
        switch (iid) {
        case IID_BmUnknown: *out = static_cast<IDeckLink*>(this); break;
        case IID_BmStatus:
            // A card set up without this interface leaves the pointer null, which ends as
            // BM_E_NOINTERFACE below. Attributes and configuration work alike.
            if (card_.hasStatus)
                *out = static_cast<IDeckLinkStatus*>(this);
            break;
        case IID_BmAttributes:
            if (card_.hasAttributes)
                *out = static_cast<IDeckLinkAttributes*>(this);
            break;
        case IID_BmConfiguration:
            if (card_.hasConfiguration)
                *out = static_cast<IDeckLinkConfiguration*>(this);
            break;
        case IID_BmNotification: *out = static_cast<IDeckLinkNotification*>(this); break;
        case IID_BmOutput: *out = static_cast<IDeckLinkOutput*>(&output_); break;
        default: break;
        }
        return *out ? BM_S_OK : BM_E_NOINTERFACE;
    }
    // Cards live as long as the process.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    BMResult GetModelName(char* name, uint32_t size) override
    {
        if (!size)
            return BM_E_INVALIDARG;
        snprintf(name, size, "%s", card_.model.c_str());
        return BM_S_OK;
    }
    // Status, attribute and configuration numbers share this one method, which works because their
    // ids are distinct.
    BMResult GetInt(uint32_t id, int64_t* v) override
    {
        switch (id) {
        case bmd::StatusBusy: *v = card_.busy; return BM_S_OK;
        case bmd::AttrPersistentId: *v = card_.peid; return BM_S_OK;
        case bmd::AttrMaxAudioChannels: *v = card_.channels; return BM_S_OK;
        case bmd::AttrVideoOutputConnections: *v = card_.connections; return BM_S_OK;
        case bmd::CfgSdiLinkConfiguration:
            if (!(card_.connections & (bmd::ConnSDI | bmd::ConnOpticalSDI)))
                return BM_E_NOTIMPL;  // no SDI output, no link setting
            *v = link_;
            return BM_S_OK;
        default: return BM_E_INVALIDARG;
        }
    }
    BMResult GetBytes(uint32_t id, void* buffer, uint32_t* size) override
    {
        if (id != bmd::StatusEdid)
            return BM_E_INVALIDARG;
        static const uint8_t kEdid[128] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        // size is the buffer's capacity on entry and the bytes copied on return: 256 becomes 128,
        // and 64 stays 64. A card without this data succeeds with 0.
        const uint32_t n = card_.edid ? std::min<uint32_t>(*size, sizeof kEdid) : 0;
        memcpy(buffer, kEdid, n);
        *size = n;
        return BM_S_OK;
    }
    BMResult GetFlag(uint32_t id, bool* v) override
    {
        switch (id) {
        // A quad-link card also counts as a dual-link one, matching the check in SetInt.
        case bmd::AttrDualLinkSdi: *v = card_.dual || card_.quad; return BM_S_OK;
        case bmd::AttrQuadLinkSdi: *v = card_.quad; return BM_S_OK;
        case bmd::AttrHdrMetadata: *v = card_.hdr; return BM_S_OK;
        case bmd::AttrColorspaceMetadata: *v = card_.cmet; return BM_S_OK;
        case bmd::Cfg444SdiOutput: *v = sdi444_; return BM_S_OK;
        case bmd::Cfg1080pAsPsF: *v = psf_; return BM_S_OK;
        default: return BM_E_INVALIDARG;
        }
    }
    BMResult SetFlag(uint32_t id, bool v) override
    {
        // Both switches are merely stored for GetFlag to return; the output does not look at them.
        if (id == bmd::Cfg444SdiOutput)
            sdi444_ = v;
        else if (id == bmd::Cfg1080pAsPsF)
            psf_ = v;
        else
            return BM_E_INVALIDARG;
        return BM_S_OK;
    }
    BMResult SetInt(uint32_t id, int64_t v) override
    {
        if (id != bmd::CfgSdiLinkConfiguration)
            return BM_E_INVALIDARG;
        // Dual needs a dual or quad card and quad needs a quad card; a refused value leaves the
        // old setting in place.
        if ((v == bmd::LinkDual && !(card_.dual || card_.quad)) || (v == bmd::LinkQuad && !card_.quad))
            return BM_E_INVALIDARG;
        link_ = v;
        TheSim().records.Line("{\"ev\":\"sdi_link\",\"value\":\"" + Code(uint32_t(v)) + "\"}");
        return BM_S_OK;
    }
    BMResult Subscribe(uint32_t, IDeckLinkNotificationCallback*) override { return BM_S_OK; }
    BMResult Unsubscribe(uint32_t, IDeckLinkNotificationCallback*) override { return BM_S_OK; }

private:
    SimCardConfig card_;
    SimOutput output_;
    std::atomic<int64_t> link_;
    std::atomic<bool> sdi444_{false}, psf_{false};
};

BMResult SimOutput::QueryInterface(BMIid iid, void** out)
{
    *out = iid == IID_BmOutput ? static_cast<IDeckLinkOutput*>(this) : nullptr;
    return *out ? BM_S_OK : BM_E_NOINTERFACE;
}
// Fixed like the card's own counts, because the output is a member of the card and cannot be freed
// on its own.
uint32_t SimOutput::AddRef() { return 2; }
uint32_t SimOutput::Release() { return 1; }

// The cards of the current settings; cards of earlier settings stay (their threads may run).
std::vector<SimCard*> Cards()
{
    static std::mutex m;
    // Keyed by the settings' address, which is unambiguous because settings are never freed.
    // Asking again under the same settings returns the same cards, with their queues and threads,
    // and the lock keeps two callers from building them twice.
    static auto* made = new std::map<const SimConfig*, std::vector<SimCard*>>;
    std::lock_guard<std::mutex> l(m);
    const SimConfig* c = TheSim().config.load();
    auto it = made->find(c);
    if (it == made->end()) {
        std::vector<SimCard*> v;
        int n = 0;
        for (const SimCardConfig& card : c->cards)
            v.push_back(new SimCard(card, n++));
        it = made->emplace(c, std::move(v)).first;
    }
    return it->second;
}

class SimIterator final : public BmRefCounted<IDeckLinkIterator> {
public:
    BMResult Next(IDeckLink** card) override
    {
        if (i_ >= cards_.size()) {
            *card = nullptr;
            return BM_S_FALSE;
        }
        *card = cards_[i_++];
        return BM_S_OK;
    }

private:
    // The list is taken when the iterator is made, so a change of settings during a walk does not
    // affect it.
    std::vector<SimCard*> cards_ = Cards();
    size_t i_ = 0;
};

class SimInformation final : public BmRefCounted<IDeckLinkAPIInformation> {
public:
    BMResult GetInt(uint32_t id, int64_t* v) override
    {
        if (id != bmd::ApiVersion)
            return BM_E_INVALIDARG;
        *v = Cfg().version;
        return BM_S_OK;
    }
};

class SimDiscovery final : public BmRefCounted<IDeckLinkDiscovery> {
public:
    BMResult InstallDeviceNotifications(IDeckLinkDeviceNotificationCallback* cb) override
    {
        // Reports the present cards at once, on the caller's thread and before returning. The
        // callback is not kept, so cards of later settings are not announced.
        for (SimCard* c : Cards())
            cb->DeckLinkDeviceArrived(c);
        return BM_S_OK;
    }
    BMResult UninstallDeviceNotifications() override { return BM_S_OK; }
};

}  // namespace
}  // namespace decklinksim

extern "C" {
__attribute__((visibility("default"))) IDeckLinkIterator* BmCardCreateIterator()
{
    return new decklinksim::SimIterator;
}
__attribute__((visibility("default"))) IDeckLinkAPIInformation* BmCardCreateApiInformation()
{
    return new decklinksim::SimInformation;
}
__attribute__((visibility("default"))) IDeckLinkDiscovery* BmCardCreateDiscovery()
{
    return new decklinksim::SimDiscovery;
}
// The simulator's own entry: new settings (the text of a settings file) for cards listed from now on.
__attribute__((visibility("default"))) void BmSimConfigure(const char* text)
{
    // Null is treated as empty text, and false means no default card is added. If this is the
    // first use of the simulator, TheSim first applies the settings from the environment, and
    // these then replace them.
    decklinksim::TheSim().Configure(text ? text : "", false);
}
}
