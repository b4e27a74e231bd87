/*
 * Queues work for one lazily created thread per page and brings results back to the window thread
 * as queued events, so handlers touch windows without locks. Timer ticks reach a watch through its
 * index in watches_, which doubles as the timer id. pending_ counts tasks between runTask and
 * onTaskEnded and drives the disabling of the locked windows. kill() must run while the page is
 * still whole, since both watches and tasks hold a pointer to it.
 */
#include "PageMan.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ColorPrint.h"

namespace {

constexpr int kOneShotStartMs = 100;
constexpr int kStatusTextMs = 1000;

// A task of the page has ended: sent always, so that the page knows when it is idle.
wxDEFINE_EVENT(wxEVT_PM_TASK_ENDED, PageDataEvent);

}  // namespace

// The thread starts inside this constructor. thread_ is declared last in the class, so the mutex,
// queue and stop flag already exist when Entry first uses them.
PMExternalTaskThread::PMExternalTaskThread(PageMan* page) : page_(page), thread_([this] { Entry(); }) {}

PMExternalTaskThread::~PMExternalTaskThread()
{
    stop();
}

void PMExternalTaskThread::push(std::function<void()> work, int id, wxEventType type, bool post)
{
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(Task{std::move(work), id, type, post});
    cond_.notify_all();
}

// Must not be called from a task, because the thread would then join itself. A second call finds
// nothing to join.
void PMExternalTaskThread::stop()
{
    {
        // The flag changes under the mutex so that a thread about to wait cannot miss it. The lock
        // ends before the join, as Entry needs the mutex to leave its loop.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        queue_.clear();
        cond_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

bool PMExternalTaskThread::sleepFor(int ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    // Waiting releases the mutex, so push is not held up by a sleeping task. A push does wake the
    // sleeper, but the predicate sends it back for the rest of its time.
    return !cond_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stop_.load(); });
}

void PMExternalTaskThread::Entry()
{
    for (;;) {
        Task task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            cond_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            // Tested before the queue, so a stop wins over waiting work.
            if (stop_)
                return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs without the mutex; otherwise push would block the window thread for the whole task,
        // and a task calling sleepFor would lock itself out.
        task.work();
        // After a stop nothing more is posted to the page, which may be on its way out; the next
        // turn of the loop then returns.
        if (stop_ || APP_ENDS)
            continue;
        // The page is idle again before its completion handler runs, so a handler that starts
        // another task locks the page anew and a seen completion means nothing is left queued.
        PageMan::_pm_ppostEvent_(page_, 0, wxEVT_PM_TASK_ENDED, nullptr);
        if (task.post)
            PageMan::_pm_ppostEvent_(page_, task.id, task.type, nullptr);
    }
}

PageMan::PageMan(wxWindow* parent, wxWindowID id)
    : wxScrolledWindow(parent, id, wxDefaultPosition, wxDefaultSize, wxHSCROLL | wxVSCROLL),
      statusClear_(this, statusTextClearID)
{
    Bind(wxEVT_CUST_STB, &PageMan::onStatusTextPut, this, statusTextComeID);
    Bind(wxEVT_CUST_STB, &PageMan::onStatusTextClear, this, statusTextClearID);
    Bind(wxEVT_TIMER, &PageMan::onStatusTextTimer, this, statusTextClearID);
    Bind(wxEVT_CUST_MSG_COME, &PageMan::onMsg, this, msgTextComeID);
    Bind(wxEVT_PM_TASK_ENDED, &PageMan::onTaskEnded, this);
}

PageMan::~PageMan()
{
    // Members of a derived page are already destroyed here, so a page whose tasks use them has to
    // call kill() earlier itself.
    kill();
}

void PageMan::onPageDataEvent(PageDataEvent& event)
{
    printd("## receive: %d[%ld] at(%p)\n", event.GetId(), event.serial(), static_cast<void*>(event.getPageData()));
    event.Skip();  // only traced: handlers bound beside it still see the event
}

void PageMan::registerWatch(BaseWatch* watch, int id, wxEventType type, int interval, bool start)
{
    if (!watch)
        return;
    _addWatcher(watch);
    // Receiver and interval are set before the start, so that the first pass already knows where
    // its result goes. A negative interval registers the watch but does not start it.
    watch->setReceiver(this, id, type);
    watch->setInterval(interval);
    if (!start)
        return;
    if (interval > 0) {
        watch->startTimer();
    } else if (interval == 0) {
        printd("# call one shot\n");
        watch->timer()->StartOnce(kOneShotStartMs);
    }
}

void PageMan::setupLoopBGProc(BaseWatch* watch, int id, wxEventType type, int interval, bool start)
{
    registerWatch(watch, id, type, interval, start);
    Bind(wxEventTypeTag<PageDataEvent>(type), &PageMan::onPageDataEvent, this, id);
}

void PageMan::_addWatcher(BaseWatch* watch)
{
    // The timer id is the watch's position in the list. The list may therefore grow at the end or
    // be emptied, but removing one entry would send later ticks to the wrong watch.
    const int index = int(watches_.size());
    watches_.push_back(watch);
    watch->timer()->SetOwner(this, index);
    Bind(wxEVT_TIMER, &PageMan::OnTimer, this, index);
}

void PageMan::OnTimer(wxTimerEvent& event)
{
    const int id = event.GetId();
    // With three watches the ids are 0 to 2. A late tick with id 1 after quitAllWatch finds an
    // empty list and is passed on instead of reaching a forgotten watch.
    if (id >= 0 && id < int(watches_.size()))
        watches_[size_t(id)]->signal();
    else
        event.Skip();
}

void PageMan::startAllWatch()
{
    for (BaseWatch* w : watches_)
        w->startTimer();
}

void PageMan::stopAllWatch()
{
    for (BaseWatch* w : watches_)
        w->stopTimer();
}

void PageMan::quitAllWatch()
{
    // A quit watch may free itself at any time: the page forgets it at once.
    std::vector<BaseWatch*> watches;
    watches.swap(watches_);
    for (BaseWatch* w : watches)
        w->quit();
}

void PageMan::unloadAllWatch()
{
    watches_.clear();
}

void PageMan::kill()
{
    quitAllWatch();
    unloadAllWatch();
    // Blocks until the running task returns, so long tasks should poll taskCancelled or use
    // taskSleep. tasks_ stays allocated, which lets runTask see that it was stopped.
    stopTasks();
}

void PageMan::postText(const char* text, int id, wxEventType type)
{
    if (!text)
        return;
    // The copy includes the final zero, so "abc" takes 4 bytes. It is needed because the caller's
    // text may be gone when the event is handled.
    const int size = int(strlen(text)) + 1;
    void* buf = malloc(size_t(size));
    if (!buf)
        return;
    memcpy(buf, text, size_t(size));
    _pm_ppostEvent_(this, id, type, size, buf);
}

void PageMan::postMsg(const char* text)
{
    postText(text, msgTextComeID, wxEVT_CUST_MSG_COME);
}

void PageMan::postStatusText(const char* text)
{
    postText(text, statusTextComeID, wxEVT_CUST_STB);
}

// Takes over buffer in both outcomes: it is freed here or handed to the event, so the caller must
// not touch it afterwards. It must come from malloc to match the free.
void PageMan::_pm_ppostEvent_(wxEvtHandler* handler, int id, wxEventType type, int size, void* buffer)
{
    if (APP_ENDS || !handler) {
        free(buffer);
        return;
    }
    wxQueueEvent(handler, new PageDataEvent(id, type, buffer, size));
}

void PageMan::_pm_ppostEvent_(wxEvtHandler* handler, int id, wxEventType type, wxObject* refcounter)
{
    if (APP_ENDS || !handler) {
        delete refcounter;
        return;
    }
    wxQueueEvent(handler, new PageDataEvent(id, type, refcounter));
}

wxStatusBar* PageMan::_getStatusBar()
{
    for (wxWindow* w = GetParent(); w; w = w->GetParent()) {
        if (auto* frame = dynamic_cast<wxFrame*>(w))
            return frame->GetStatusBar();
    }
    return nullptr;
}

void PageMan::onStatusTextPut(PageDataEvent& event)
{
    printf("%s() ", "onStatusTextPut");
    wxStatusBar* bar = _getStatusBar();
    const char* text = static_cast<const char*>(event.getData());
    if (!bar || !text)
        return;
    // Pushing keeps the former text beneath the new one, for popStatusText to bring back.
    bar->PushStatusText(wxString::FromUTF8(text), 0);
    statusClear_.StartOnce(kStatusTextMs);
}

void PageMan::popStatusText()
{
    if (wxStatusBar* bar = _getStatusBar())
        bar->PopStatusText(0);
}

void PageMan::onStatusTextClear(PageDataEvent&)
{
    popStatusText();
}

void PageMan::onStatusTextTimer(wxTimerEvent&)
{
    popStatusText();
}

void PageMan::onMsg(PageDataEvent& event)
{
    printf("%s() ", "onMsg");
    const char* text = static_cast<const char*>(event.getData());
    if (!text)
        return;
    // The dialog lives on the stack and destroys its child controls itself. ShowModal runs its own
    // event loop, so further page events can arrive before this handler returns.
    wxDialog dialog(this, wxID_ANY, "Message", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(&dialog, wxID_ANY, wxString::FromUTF8(text)), 0, wxALL | wxALIGN_CENTER, 12);
    sizer->Add(new wxButton(&dialog, wxID_OK, "OK"), 0, wxALL | wxALIGN_CENTER, 8);
    dialog.SetSizerAndFit(sizer);
    dialog.CentreOnParent();
    dialog.ShowModal();
}

PMExternalTaskThread* PageMan::runTask(int id, wxEventType type, std::function<void()> work, bool post)
{
    if (!tasks_)
        tasks_ = std::make_unique<PMExternalTaskThread>(this);
    if (tasks_->cancelled())
        return nullptr;  // the page has been killed
    // pending_ is a plain int because it changes on the window thread alone, here and in
    // onTaskEnded. Two tasks count 0, 1, 2 and back to 0: windows are disabled at the first step
    // and enabled at the last.
    if (pending_++ == 0)
        setLocked(true);
    // tasks_ is set before this push, so a task calling taskSleep or taskCancelled finds it.
    tasks_->push(std::move(work), id, type, post);
    return tasks_.get();
}

bool PageMan::taskCancelled() const
{
    return tasks_ && tasks_->cancelled();
}

bool PageMan::taskSleep(int ms)
{
    return tasks_ ? tasks_->sleepFor(ms) : false;
}

void PageMan::stopTasks()
{
    if (tasks_)
        tasks_->stop();
}

void PageMan::onTaskEnded(PageDataEvent&)
{
    if (pending_ > 0 && --pending_ == 0)
        setLocked(false);
}

void PageMan::lockWhileBusy(wxWindow* window)
{
    if (!window)
        return;
    locked_.push_back(window);
    // A window added while tasks are pending starts disabled, as setLocked runs only when the
    // count leaves or reaches zero.
    window->Enable(pending_ == 0);
}

void PageMan::setLocked(bool locked)
{
    for (wxWindow* w : locked_)
        if (w)
            w->Enable(!locked);
}

PMExternalTaskThread* exec_cb(PageMan* handler, int id, wxEventType type, PMTaskFn member, void* data, bool post)
{
    if (!handler || !member)
        return nullptr;
    // data is captured as a bare pointer: it must stay valid until the task has run, and a task
    // dropped by stop() does not release it.
    return handler->runTask(id, type, [handler, member, data] { (handler->*member)(data); }, post);
}
