#include "Drivers/FakeVideo.h"

#include <new>

#include "Common/Log.h"
#include "Drivers/OutputDrivers.h"

CFakeVideo::~CFakeVideo()
{
    LogPrint(3, LogTimer(), "FVID", "CFakeVideo DESTRUCT");
    CloseOutput();
}

int CFakeVideo::SetupDevice()
{
    framesInBuffer = 1;
    deviceFmt = outputFmt;
    LogPrint(3, LogTimer(), "FVID", "CFakeVideo initialized");
    return 0;
}

int CFakeVideo::PoolAlloc(int count)
{
    for (int i = 0; i < count && i < kPoolSlots; ++i) {
        if (pool[i])
            continue;
        pool[i] = new (std::nothrow) VideoOutFrame;
        if (!pool[i])
            return i;
        for (VideoComplete& view : pool[i]->view)
            view.Fmt() = outputFmt;
    }
    return count < kPoolSlots ? count : kPoolSlots;
}

void CFakeVideo::PoolRelease()
{
    for (VideoOutFrame*& frame : pool) {
        delete frame;
        frame = nullptr;
    }
}

CVideoOutputComponent* OpenFakeVideo() { return new CFakeVideo; }
