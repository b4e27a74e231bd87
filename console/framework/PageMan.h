// The part of every notebook page that runs its watches on timers, carries results and texts
// from other threads to the page as events, shows short texts in the main window's status bar
// and messages in a small dialog, and runs the page's background tasks one after another.
#pragma once
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <wx/scrolwin.h>
#include <wx/weakref.h>
#include <wx/timer.h>

#include "PageEvents.h"
#include "Watch.h"

class PageMan;
class wxStatusBar;

typedef void (PageMan::*PMTaskFn)(void*);

// A page's task thread: the page's tasks run on it in the order they were given, so commands of
// one page never overtake each other. Each task may post its completion event to the page.
class PMExternalTaskThread {
public:
    explicit PMExternalTaskThread(PageMan* page);
    ~PMExternalTaskThread();
    PMExternalTaskThread(const PMExternalTaskThread&) = delete;
    PMExternalTaskThread& operator=(const PMExternalTaskThread&) = delete;

    void push(std::function<void()> work, int id, wxEventType type, bool post);
    // Drops the tasks not yet begun and waits for the running one, which sees cancelled().
    void stop();
    bool cancelled() const { return stop_; }
    // Sleeps ms unless stopped meanwhile; false when stopped.
    bool sleepFor(int ms);

private:
    struct Task {
        std::function<void()> work;
        int id;
        wxEventType type;
        bool post;
    };
    void Entry();

    PageMan* page_;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::deque<Task> queue_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class PageMan : public wxScrolledWindow {
public:
    PageMan(wxWindow* parent, wxWindowID id = wxID_ANY);
    ~PageMan() override;

    // The default receiver of watch results: traces the event and lets it go on.
    virtual void onPageDataEvent(PageDataEvent& event);

    // Registers a watch (its timer ticks here, its results go to (id, type) on this page), sets
    // its interval and, with start, starts it: an interval of 0 makes one pass 100 ms later.
    // Binds (id, type) to the handler, or to onPageDataEvent. Without a watch only binds.
    void setupLoopBGProc(BaseWatch* watch, int id, wxEventType type, int interval, bool start);
    template <class Page>
    void setupLoopBGProc(BaseWatch* watch, int id, wxEventType type, int interval, bool start,
                         void (Page::*handler)(PageDataEvent&))
    {
        registerWatch(watch, id, type, interval, start);
        Bind(wxEventTypeTag<PageDataEvent>(type), handler, static_cast<Page*>(this), id);
    }

    void _addWatcher(BaseWatch* watch);
    void OnTimer(wxTimerEvent& event);
    void startAllWatch();
    void stopAllWatch();
    // Tells every watch to quit (each frees itself when its pass is over) and forgets them.
    void quitAllWatch();
    void unloadAllWatch();
    // Quits the watches and stops the page's tasks: call before the page is destroyed.
    void kill();
    const std::vector<BaseWatch*>& watches() const { return watches_; }

    // Any thread: a message for the dialog, a text for the status bar.
    void postMsg(const char* text);
    void postStatusText(const char* text);
    // Post a page event carrying a malloc'ed buffer, or an object (or nothing); while the
    // console ends nothing is posted and the payload is released.
    static void _pm_ppostEvent_(wxEvtHandler* handler, int id, wxEventType type, int size, void* buffer);
    static void _pm_ppostEvent_(wxEvtHandler* handler, int id, wxEventType type, wxObject* refcounter);

    // The status bar of the frame that holds the page, or null.
    wxStatusBar* _getStatusBar();

    // Window thread: runs work on the page's task thread after the tasks before it; with post
    // the completion (id, type) is posted to the page afterwards.
    PMExternalTaskThread* runTask(int id, wxEventType type, std::function<void()> work, bool post);
    // On the task thread: whether the page stopped its tasks; sleeps that end when it does.
    bool taskCancelled() const;
    bool taskSleep(int ms);
    void stopTasks();
    // Tasks given and not yet finished.
    int tasksPending() const { return pending_; }
    // The window is disabled while the page has tasks pending.
    void lockWhileBusy(wxWindow* window);

protected:
    void registerWatch(BaseWatch* watch, int id, wxEventType type, int interval, bool start);
    void onStatusTextPut(PageDataEvent& event);
    void onStatusTextClear(PageDataEvent& event);
    void onStatusTextTimer(wxTimerEvent& event);
    void onMsg(PageDataEvent& event);

private:
    friend class PMExternalTaskThread;
    void postText(const char* text, int id, wxEventType type);
    void popStatusText();
    void onTaskEnded(PageDataEvent& event);
    void setLocked(bool locked);

    std::vector<BaseWatch*> watches_;
    wxTimer statusClear_;
    std::unique_ptr<PMExternalTaskThread> tasks_;
    int pending_ = 0;
    std::vector<wxWeakRef<wxWindow>> locked_;  // a window may go before the page
};

// Runs member(data) on the page's task thread (after its earlier tasks); with post the
// completion (id, type) is posted to the page afterwards.
PMExternalTaskThread* exec_cb(PageMan* handler, int id, wxEventType type, PMTaskFn member, void* data, bool post);
