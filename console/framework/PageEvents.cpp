/*
 * Keeps the payload that page events share, and hands out the event types and ids at start-up.
 * Each event holds a shared pointer to one PageData; copying adds an owner, and the last owner's
 * end frees whatever was not taken.
 */
#include "PageEvents.h"

#include <wx/utils.h>

#include <cstdlib>

std::atomic<int> APP_ENDS{0};

namespace {

std::atomic<int> g_live{0};
std::atomic<long> g_serial{0};

// Seven numbers in a row: the first from the allocator, the six after it kept from it.
int ReserveCandidates()
{
    const int first = wxNewId();
    // Moves the allocator past the block: if first is 100, 106 is registered and the next new id
    // is 107.
    wxRegisterId(first + kSessionCandidates - 1);
    return first;
}

}  // namespace

PageData::PageData(void* buffer, int size, wxObject* object) : data_(buffer), size_(size), object_(object)
{
    ++g_live;
}

PageData::~PageData()
{
    free(data_);
    delete object_;
    --g_live;
}

void* PageData::takeData()
{
    void* d = data_;
    // All copies share this record, so after one takes the buffer the others see null, though
    // size() still gives the old size.
    data_ = nullptr;
    return d;
}

wxObject* PageData::takeWXO()
{
    wxObject* o = object_;
    object_ = nullptr;
    return o;
}

int PageData::live()
{
    return g_live;
}

PageDataEvent::PageDataEvent(int id, wxEventType type, wxObject* object)
    : wxEvent(id, type), data_(std::make_shared<PageData>(nullptr, 0, object)), serial_(++g_serial)
{
}

PageDataEvent::PageDataEvent(int id, wxEventType type, void* buffer, int size)
    : wxEvent(id, type), data_(std::make_shared<PageData>(buffer, size, nullptr)), serial_(++g_serial)
{
}

// The payload is shared but the serial is new, so a clone can be told from its source.
PageDataEvent::PageDataEvent(const PageDataEvent& other) : wxEvent(other), data_(other.data_), serial_(++g_serial) {}

wxDEFINE_EVENT(wxEVT_GETPAGEDATA, PageDataEvent);
wxDEFINE_EVENT(wxEVT_PREVIEW, PageDataEvent);
wxDEFINE_EVENT(wxEVT_CUST_STB, PageDataEvent);
wxDEFINE_EVENT(wxEVT_CUST_MSG_COME, PageDataEvent);
wxDEFINE_EVENT(wxEVT_MY_CUSTOM_COMMAND, PageDataEvent);
wxDEFINE_EVENT(wxEVT_CUSTPROCESS, PageDataEvent);

const int statusTextComeID = wxNewId();
const int statusTextClearID = wxNewId();
const int taskCompletedID = wxNewId();
const int msgTextComeID = wxNewId();
const int customID_1 = wxNewId();
const int wxID_HELP_LEGAL = wxNewId();
// Must be defined before the six ids derived from it, since initialization follows the order in
// this file.
const int ID_PM_ITEM_SESSID_CAND1 = ReserveCandidates();
const int ID_PM_ITEM_SESSID_CAND2 = ID_PM_ITEM_SESSID_CAND1 + 1;
const int ID_PM_ITEM_SESSID_CAND3 = ID_PM_ITEM_SESSID_CAND1 + 2;
const int ID_PM_ITEM_SESSID_CAND4 = ID_PM_ITEM_SESSID_CAND1 + 3;
const int ID_PM_ITEM_SESSID_CAND5 = ID_PM_ITEM_SESSID_CAND1 + 4;
const int ID_PM_ITEM_SESSID_CAND6 = ID_PM_ITEM_SESSID_CAND1 + 5;
const int ID_PM_ITEM_SESSID_CAND7 = ID_PM_ITEM_SESSID_CAND1 + 6;
