// How results travel from watch and task threads to a page: the page event, whose payload is
// shared by every copy of the event and freed with the last one, and the event types, window ids
// and end flag that every page and thread shares. All are made once at start.
#pragma once
#include <atomic>
#include <memory>

#include <wx/event.h>

// Set once when the console quits: watches, tasks and posting stop on it.
extern std::atomic<int> APP_ENDS;

// The payload of a page event: a malloc'ed buffer with its size and an object, each optional,
// freed and deleted when the last event sharing the record goes.
class PageData {
public:
    PageData(void* buffer, int size, wxObject* object);
    ~PageData();
    PageData(const PageData&) = delete;
    PageData& operator=(const PageData&) = delete;

    void* data() const { return data_; }
    int size() const { return size_; }
    wxObject* object() const { return object_; }
    // The caller takes the buffer (to free) or the object (to delete); the record lets go of it.
    void* takeData();
    wxObject* takeWXO();

    // Records alive in the process.
    static int live();

private:
    void* data_;
    int size_;
    wxObject* object_;
};

class PageDataEvent : public wxEvent {
public:
    PageDataEvent(int id, wxEventType type, wxObject* object = nullptr);
    PageDataEvent(int id, wxEventType type, void* buffer, int size);
    PageDataEvent(const PageDataEvent& other);

    // A copy with the same id and type that shares the payload.
    wxEvent* Clone() const override { return new PageDataEvent(*this); }

    virtual PageData* getPageData() const { return data_.get(); }
    virtual void* getData() const { return data_->data(); }
    virtual int getDataSize() const { return data_->size(); }
    virtual wxObject* getWXO() const { return data_->object(); }
    long serial() const { return serial_; }

private:
    std::shared_ptr<PageData> data_;
    long serial_;
};

typedef void (wxEvtHandler::*PageDataEventFunction)(PageDataEvent&);

wxDECLARE_EVENT(wxEVT_GETPAGEDATA, PageDataEvent);        // a watch's or a task's result
wxDECLARE_EVENT(wxEVT_PREVIEW, PageDataEvent);            // results a page keeps apart from its fields
wxDECLARE_EVENT(wxEVT_CUST_STB, PageDataEvent);           // a status-bar text
wxDECLARE_EVENT(wxEVT_CUST_MSG_COME, PageDataEvent);      // a text for the message dialog
wxDECLARE_EVENT(wxEVT_MY_CUSTOM_COMMAND, PageDataEvent);  // page-internal commands
wxDECLARE_EVENT(wxEVT_CUSTPROCESS, PageDataEvent);        // text for a text dialog

extern const int statusTextComeID;
extern const int statusTextClearID;
extern const int taskCompletedID;  // with the event type wxEVT_NULL: a task's completion
extern const int msgTextComeID;
extern const int customID_1;
extern const int wxID_HELP_LEGAL;
// The session-candidate menu: entry i has the id ID_PM_ITEM_SESSID_CAND1 + i, i from 0 to 6.
extern const int ID_PM_ITEM_SESSID_CAND1;
extern const int ID_PM_ITEM_SESSID_CAND2;
extern const int ID_PM_ITEM_SESSID_CAND3;
extern const int ID_PM_ITEM_SESSID_CAND4;
extern const int ID_PM_ITEM_SESSID_CAND5;
extern const int ID_PM_ITEM_SESSID_CAND6;
extern const int ID_PM_ITEM_SESSID_CAND7;
constexpr int kSessionCandidates = 7;
