// Watches: each polling job of a page runs on a thread of its own that sleeps until the page's
// timer for it ticks, makes one pass (asks the service, reads a file or the system) and posts the
// result to the page as a page event. A tick during a pass is dropped, never queued.
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <wx/event.h>

#include "EncCmdList.h"
#include "PageEvents.h"

class wxTimer;
class wxEvtHandler;

class BaseWatch {
public:
    // Starts the thread, which waits for its first signal.
    BaseWatch(bool oneShot, int interval);
    virtual ~BaseWatch();
    BaseWatch(const BaseWatch&) = delete;
    BaseWatch& operator=(const BaseWatch&) = delete;

    void setReceiver(wxEvtHandler* handler, int id, wxEventType type);
    // Interval in ms: 0 one pass each time the timer is started, below 0 none from the timer. A
    // running timer is restarted with the new period (stopped for an interval below 1).
    void setInterval(int ms);
    int interval() const { return interval_; }
    // Interval 0: one pass that begins after this call (see refresh); below 0: nothing; else the
    // timer, with one pass at once when signal-at-start is set.
    void startTimer();
    void stopTimer();
    // Asks for one pass; ignored (false) during a pass or when one is already asked for.
    bool signal();
    // Asks for a pass that begins after this call: during a pass one more follows it (false when
    // one is already asked for). A page that reads again after its own write never gets a pass
    // that began before the write.
    bool refresh();
    // Window thread, once: no pass and no post after this returns; the timer is destroyed and
    // the watch frees itself when its thread has ended.
    void quit();

    wxTimer* timer() const { return timer_; }
    void setSignalAtStart(bool on) { signalAtStart_ = on; }
    void setVerbose(bool on) { verbose_ = on; }
    bool verbose() const { return verbose_; }
    // Passes made so far.
    int passes() const { return passes_; }
    // Watches not yet freed in the process.
    static int live();
    // Waits until every watch has been freed (a quit watch is freed when its pass has ended), at
    // most ms; false when some are still running. The process ends after this, not during a pass
    // that still uses the globals static destruction takes away.
    static bool waitAllEnded(int ms);

protected:
    // One pass; the base posts an event without payload.
    virtual void _exec();
    bool ending() const { return quit_ || APP_ENDS; }
    // Post to the receiver; what is not posted (quitting, no receiver) is deleted or freed here.
    void _postDataEvent(wxObject* object);
    void _postDataEvent(void* buffer, int size);

private:
    void Entry();
    void release();

    std::mutex mutex_;
    std::condition_variable cond_;
    bool inPass_ = false;
    bool wanted_ = false;
    std::atomic<bool> quit_{false};
    bool quitCalled_ = false;
    std::atomic<int> refs_{2};  // the thread's and the owner's
    wxTimer* timer_;
    int interval_;
    bool oneShot_;
    bool signalAtStart_ = false;
    bool verbose_ = false;
    std::atomic<int> passes_{0};
    wxEvtHandler* receiver_ = nullptr;
    int receiverId_ = 0;
    wxEventType receiverType_ = wxEVT_NULL;
};

// Asks every command of its list and posts the answers (EncResultList), or, when a command gets
// no answer, an event without payload.
class EncWatch : public BaseWatch {
public:
    EncWatch(bool oneShot = false, int interval = 1000);

    EncCmdList& commands() { return list_; }
    // Off: a failed command becomes an empty answer and the pass goes on.
    void setAbortOnError(bool on) { abortOnError_ = on; }

protected:
    void _exec() override;

    EncCmdList list_;
    bool abortOnError_ = true;
};

// The 24 status commands of the encoder status page.
class EncInfoWatch : public EncWatch {
public:
    EncInfoWatch();
};

// "get::audiolevels".
class SoundLevelWatch : public EncWatch {
public:
    SoundLevelWatch();
};

// "getbmp" or "getjpg" (as isBMP stands at the pass): a 1 MiB buffer with the byte count, which
// may be 0 or -1.
class PreviewWatch : public BaseWatch {
public:
    PreviewWatch();

protected:
    void _exec() override;
};

// "cpu", "cpustat" and "mem" texts of this computer.
class CPUWatch : public BaseWatch {
public:
    CPUWatch();

protected:
    void _exec() override;
};

// "s3" and "s5": the states of the two encoder system services.
class WSSWatch : public BaseWatch {
public:
    WSSWatch();

protected:
    void _exec() override;
};

// Refreshes the capture catalogue (the refresh its page hands it), then posts an empty event.
class SourceWatch : public BaseWatch {
public:
    explicit SourceWatch(std::function<void()> refresh = {});

protected:
    void _exec() override;

private:
    std::function<void()> refresh_;
};

// Parts of text between separators, trimmed of blanks, tabs and line ends; with skip_empty the
// parts empty after trimming are left out. A separator at the end makes no last part.
std::vector<std::string> str_explode(const std::string& text, char separator, bool skip_empty);
