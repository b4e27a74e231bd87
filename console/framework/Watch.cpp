/*
 * Runs each polling job on a detached thread that sleeps until a pass is wanted. A timer tick or a
 * page calls signal() or refresh(), Entry wakes and runs the subclass's _exec, and _postDataEvent
 * queues the result for the receiver. The flags wanted_ and inPass_ and the receiver are shared
 * between threads under mutex_. The owner and the thread hold one reference each, so the watch is
 * deleted by whichever lets go last, and the owner must call quit() to give up its share.
 */
#include "Watch.h"

#include <pthread.h>

#include <wx/timer.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <cstdlib>
#include <thread>

#include "ColorPrint.h"
#include "EncCmd.h"
#include "EncCmdMask.h"
#include "ServiceStates.h"
#include "Settings.h"
#include "StatusCommands.h"
#include "SysInfo.h"
#include "TextUtils.h"

namespace {

constexpr int kEncReplySize = 3000;
constexpr int kPreviewBufferSize = 1 << 20;
constexpr int kCpuNameSize = 200;
constexpr int kStatTextSize = 256;

// The pass timer: ticks go to the page that registered the watch (its OnTimer), or straight to
// the watch while no page owns the timer.
class WatchTimer : public wxTimer {
public:
    explicit WatchTimer(BaseWatch* watch) : watch_(watch) {}
    void Notify() override
    {
        if (GetOwner())
            wxTimer::Notify();
        else
            watch_->signal();
    }

private:
    BaseWatch* watch_;
};

// The watches alive in the process. Never destroyed: a watch whose thread still ends its pass
// while the process exits must find it whole.
struct LiveWatches {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

LiveWatches& Live()
{
    static LiveWatches* const live = new LiveWatches;
    return *live;
}

unsigned long ThreadId()
{
    return static_cast<unsigned long>(pthread_self());
}

}  // namespace

BaseWatch::BaseWatch(bool oneShot, int interval) : timer_(new WatchTimer(this)), interval_(interval), oneShot_(oneShot)
{
    {
        std::lock_guard<std::mutex> lock(Live().mutex);
        ++Live().count;
    }
    // The thread starts before the subclass constructor has run. It makes no virtual call until a
    // pass is wanted, so a constructor must not call signal() or refresh().
    std::thread([this] { Entry(); }).detach();
}

BaseWatch::~BaseWatch()
{
    // After quit() this is already null, so the watch's thread never destroys a timer.
    delete timer_;
    LiveWatches& live = Live();
    std::lock_guard<std::mutex> lock(live.mutex);
    if (--live.count == 0)
        live.ended.notify_all();
}

int BaseWatch::live()
{
    std::lock_guard<std::mutex> lock(Live().mutex);
    return Live().count;
}

bool BaseWatch::waitAllEnded(int ms)
{
    LiveWatches& live = Live();
    std::unique_lock<std::mutex> lock(live.mutex);
    // The condition is tested before waiting, so a count already at 0 returns true at once.
    return live.ended.wait_for(lock, std::chrono::milliseconds(ms), [&live] { return live.count == 0; });
}

void BaseWatch::setReceiver(wxEvtHandler* handler, int id, wxEventType type)
{
    // The posting thread reads these three under the same lock and never sees a new handler with
    // an old id or type.
    std::lock_guard<std::mutex> lock(mutex_);
    receiver_ = handler;
    receiverId_ = id;
    receiverType_ = type;
}

void BaseWatch::setInterval(int ms)
{
    interval_ = ms;
    // A stopped timer only takes note of the new interval. Restarting a running one goes through
    // startTimer, so signal-at-start asks for an extra pass here too.
    if (timer_ && timer_->IsRunning()) {
        printf(" # restart Timer..\n");
        timer_->Stop();
        if (ms >= 1)
            startTimer();
    }
}

void BaseWatch::startTimer()
{
    if (interval_ == 0) {
        refresh();
        return;
    }
    if (interval_ < 0 || !timer_)
        return;
    if (signalAtStart_)
        signal();
    timer_->Start(interval_, oneShot_ ? wxTIMER_ONE_SHOT : wxTIMER_CONTINUOUS);
}

void BaseWatch::stopTimer()
{
    if (timer_)
        timer_->Stop();
}

bool BaseWatch::signal()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A signal before the thread first waits is kept: a page shown right after it was built reads.
    if (inPass_ || wanted_)
        return false;
    wanted_ = true;
    cond_.notify_one();
    return true;
}

bool BaseWatch::refresh()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // inPass_ is deliberately not tested. Asked during a pass, wanted_ stays set, and Entry finds
    // it on its next round and does not sleep. Several calls during one pass still add only one.
    if (wanted_)
        return false;
    wanted_ = true;
    cond_.notify_one();
    return true;
}

void BaseWatch::quit()
{
    // A second call would drop a reference the owner no longer has.
    if (quitCalled_)
        return;
    quitCalled_ = true;
    {
        // Setting the flag under the lock means the thread cannot test it, miss the notification
        // and then sleep for good. It also waits out a post in progress, so none can follow.
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        cond_.notify_one();
    }
    delete timer_;
    timer_ = nullptr;
    // This may delete the watch at once if the thread has already ended, so nothing may touch a
    // member afterwards.
    release();
}

void BaseWatch::release()
{
    // The decrement is atomic, so exactly one of the two threads sees 0.
    if (--refs_ == 0)
        delete this;
}

void BaseWatch::Entry()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (ending())
                break;
            cond_.wait(lock, [this] { return wanted_ || quit_; });
            // Cleared before the pass rather than after it, so that a refresh() made while _exec
            // runs is not lost.
            wanted_ = false;
            if (ending())
                break;
            // Set under the same lock that cleared wanted_, which leaves no gap in which signal()
            // would find both flags false and queue a second pass.
            inPass_ = true;
        }
        // Runs without the lock, so signal(), refresh() and quit() do not block for the length of
        // a pass.
        _exec();
        ++passes_;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            inPass_ = false;
        }
    }
    release();
}

void BaseWatch::_exec()
{
    printf(" %lu - %s() called..\n", ThreadId(), "_exec");
    _postDataEvent(nullptr);
}

void BaseWatch::_postDataEvent(wxObject* object)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The test and the queueing share one lock with quit(), so a page that has quit its watch
        // gets no further event from it and may then go away.
        if (!quit_ && !APP_ENDS && receiver_) {
            wxQueueEvent(receiver_, new PageDataEvent(receiverId_, receiverType_, object));
            return;
        }
    }
    delete object;
}

void BaseWatch::_postDataEvent(void* buffer, int size)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!quit_ && !APP_ENDS && receiver_) {
            wxQueueEvent(receiver_, new PageDataEvent(receiverId_, receiverType_, buffer, size));
            return;
        }
    }
    // A buffer handed in must come from malloc, as what cannot be posted is released with free.
    free(buffer);
}

EncWatch::EncWatch(bool oneShot, int interval) : BaseWatch(oneShot, interval) {}

void EncWatch::_exec()
{
    if (ending())
        return;
    // Answers are added in command order, one for each command, so the page can find them by
    // position. A pass cut short posts no partial list.
    auto* answers = new EncResultList;
    bool failed = false;
    char reply[kEncReplySize];
    for (const EncCmdItem& item : list_.items()) {
        if (ending())
            break;
        if (item.is_static) {
            answers->add(item);
            printf("%24s :%3s (static)\n", item.SCMD(), item.sval.c_str());
            continue;
        }
        const int n = _send_cmd_to_enc2(item.SCMD(), ENC_HOST, ENC_PORT, false, true, reply, sizeof reply);
        // A reply with text always passes, an empty one (0) only if the item accepts it. With
        // abortOnError_ off, even a negative result goes on as an empty answer.
        if (!(n > 0 || (n == 0 && item.accept_empty) || !abortOnError_)) {
            printc_red("Failed to get EncInfo: \"%s\" => %d\n", item.SCMD(), n);
            failed = true;
            break;
        }
        // The byte count sets the length, so the text does not depend on a terminator in the
        // buffer.
        EncCmdItem answer("", std::string(n > 0 ? reply : "", size_t(n > 0 ? n : 0)));
        answer.setType(item.type_code);
        // Only the log line uses the result of _maskEncReply; the posted answer keeps the reply as
        // received.
        const std::string shown = verbose() ? _maskEncReply(item.cmd, answer.sval) : std::string();
        if (item.type_code == 1) {
            scan_int(answer.sval.c_str(), answer.ival);
            if (verbose())
                printf("%24s :%3s (int:%2d)\n", item.SCMD(), shown.c_str(), answer.ival);
        } else if (verbose()) {
            printf("%24s :%3s \n", item.SCMD(), shown.c_str());
        }
        answers->add(answer);
    }
    if (ending()) {
        delete answers;
        return;
    }
    if (failed) {
        delete answers;
        _postDataEvent(nullptr);
    } else {
        _postDataEvent(answers);
    }
}

EncInfoWatch::EncInfoWatch()
{
    list_.load_cmd_type_a(_cmd_type_a_list, kStatusCommands);
    list_[-1].accept_empty = true;
}

SoundLevelWatch::SoundLevelWatch()
{
    list_.add("get::audiolevels", "");
}

PreviewWatch::PreviewWatch() : BaseWatch(false, 1000) {}

void PreviewWatch::_exec()
{
    // The preview format switch is written by the window thread.
    const bool bmp = std::atomic_ref<bool>(isBMP).load(std::memory_order_relaxed);
    // Each pass needs a fresh buffer, because the previous one was given away with its event.
    char* buf = static_cast<char*>(malloc(kPreviewBufferSize));
    if (!buf) {
        _postDataEvent(nullptr, -1);
        return;
    }
    const int n = _send_cmd_to_enc3(bmp ? "getbmp" : "getjpg", ENC_HOST, ENC_PORT, buf, kPreviewBufferSize,
                                    ENCCMD_RAW | ENCCMD_STRIP_RESULT);
    _postDataEvent(buf, n);
}

CPUWatch::CPUWatch() : BaseWatch(false, 1000) {}

void CPUWatch::_exec()
{
    // Starting empty means a call that writes nothing yields an empty text rather than stack
    // garbage.
    char name[kCpuNameSize] = "";
    char stat[kStatTextSize] = "";
    char mem[kStatTextSize] = "";
    get_cpu_name(name, sizeof name);
    get_cpu_stat(stat, sizeof stat);
    get_mem_info(mem, sizeof mem);
    auto* answers = new EncResultList;
    answers->add("cpu", name);
    answers->add("cpustat", stat);
    answers->add("mem", mem);
    _postDataEvent(answers);
}

WSSWatch::WSSWatch() : BaseWatch(false, 1000) {}

void WSSWatch::_exec()
{
    auto* answers = new EncResultList;
    answers->add("s3", check_wservice(WS4Check_W3));
    answers->add("s5", check_wservice(WS4Check_W5));
    _postDataEvent(answers);
}

SourceWatch::SourceWatch(std::function<void()> refresh) : BaseWatch(false, 1000), refresh_(std::move(refresh)) {}

void SourceWatch::_exec()
{
    printf(" %lu - %s() called..\n", ThreadId(), "_exec");
    if (refresh_) {
        refresh_();
    } else {
        // Told once in the process, whatever the number of passes or watches. The event is still
        // posted.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            printc_red("# SourceWatch: no capture catalogue to refresh in this build\n");
    }
    _postDataEvent(nullptr);
}

std::vector<std::string> str_explode(const std::string& text, char separator, bool skip_empty)
{
    static const char kBlank[] = " \t\r\n";
    const char sep[2] = {separator, 0};
    std::vector<std::string> parts;
    for (std::string& part : split(text.c_str(), sep, false)) {
        const size_t first = part.find_first_not_of(kBlank);
        // A part of nothing but blanks has no first character to cut from and becomes empty. With
        // ';', the text " a ; ;b" gives "a", "", "b", or just "a", "b" with skip_empty.
        part = first == std::string::npos ? std::string() : part.substr(first, part.find_last_not_of(kBlank) - first + 1);
        if (!part.empty() || !skip_empty)
            parts.push_back(std::move(part));
    }
    return parts;
}
