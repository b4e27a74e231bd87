#include "Common/TskStage.h"

#include "Common/Log.h"
#include "Common/SysClock.h"

CTskStage::CTskStage() { TskEvent = CreateEvent(nullptr, 0, 0, nullptr); }

CTskStage::~CTskStage()
{
    TskClose(INFINITE);
    CloseHandle(TskEvent);
}

int CTskStage::TskPrev() { return 0; }

int CTskStage::TskFoo()
{
    Sleep(1000);
    return 0;
}

int CTskStage::TskPost(int result) { return result; }

int CTskStage::CreateTsk(int rtFlag, int priority, int repeat, size_t stackSize, const char* name)
{
    if (TskCreated)
        return -1;
    if (TskThread) {  // a thread that ended by itself: its handle is still ours
        CloseHandle(TskThread);
        TskThread = nullptr;
    }
    TskTimedWait = 0;
    TskStopFlag = 1;
    TskRepeat = repeat;
    TskBusy = 0;
    TskWaiting = 0;
    TskResult = 0;
    TskPrioRefused = false;
    ResetEvent(TskEvent);
    TskCreated = 1;  // before the thread runs, so an early end is not overwritten
    TskThread = CreateThreadD(nullptr, stackSize, Body, this, 0, nullptr, name ? name : "TskSrv");
    if (!TskThread) {
        TskCreated = 0;
        TskResult = 1;
        return 1;
    }
    if (priority > 0 && !SetThreadPriorityPolicy(TskThread, priority, rtFlag ? kPolicyFifo : kPolicyRoundRobin))
        TskPrioRefused = true;
    return 0;
}

void CTskStage::TskRun()
{
    if (TskCreated && !TskBusy) {
        TskStopFlag = 0;
        SetEvent(TskEvent);
    }
}

void CTskStage::TskStop()
{
    if (TskCreated && !TskStopFlag) {
        TskTimedWait = 0;
        TskStopFlag = 1;
        if (TskBusy)
            SetEvent(TskEvent);
    }
}

int CTskStage::TskClose(uint32_t ms)
{
    if (TskCreated) {
        TskRepeat = 0;
        TskTimedWait = 0;
        TskStopFlag = 1;
        SetEvent(TskEvent);
    }
    if (!TskThread)
        return 0;
    if (WaitForSingleObject(TskThread, ms) != WAIT_OBJECT_0)
        return 1;
    CloseHandle(TskThread);
    TskThread = nullptr;
    return 0;
}

uint32_t CTskStage::Body(void* self) { return static_cast<CTskStage*>(self)->Run(); }

uint32_t CTskStage::Run()
{
    int result = 0;
    for (;;) {
        WaitForSingleObject(TskEvent, INFINITE);
        if (TskStopFlag)
            break;
        TskBusy = 1;
        result = TskPrev();
        if (result == 0) {
            while (!TskStopFlag) {
                if (TskTimedWait) {
                    TskWaiting = 1;
                    WaitForSingleObject(TskEvent, uint32_t(TskWaitMs.load()));
                    TskWaiting = 0;
                    if (TskStopFlag)
                        break;
                }
                result = TskFoo();
                TskResult = result;
                if (result != 0)
                    break;
                if (TskTimedWait)
                    continue;
                if (TskStopFlag)
                    break;
                if (int ms = TskSleepMs) {
                    Sleep(uint32_t(ms));
                    if (TskStopFlag)
                        break;
                }
            }
        }
        result = TskPost(result);
        TskResult = result;
        // Reset before clearing busy: a start given once busy reads 0 is never thrown away.
        ResetEvent(TskEvent);
        TskBusy = 0;
        if (!TskRepeat)
            break;
    }
    TskCreated = 0;
    return uint32_t(result);
}
