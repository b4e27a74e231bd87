/*
 * Runs a video output with one buffered frame, whose device format is simply the output format,
 * and leaves the frame pool to the PlainFramePool helpers.
 */
#include "Drivers/FakeVideo.h"

#include "Common/Log.h"
#include "Drivers/OutputDrivers.h"
#include "Drivers/PlainFramePool.h"

CFakeVideo::~CFakeVideo()
{
    LogPrint(3, LogTimer(), "FVID", "CFakeVideo DESTRUCT");
    // Virtual calls made from here still reach this class's overrides; from the base destructor
    // they would not.
    CloseOutput();
}

int CFakeVideo::SetupDevice()
{
    framesInBuffer = 1;
    deviceFmt = outputFmt;
    LogPrint(3, LogTimer(), "FVID", "CFakeVideo initialized");
    return 0;
}

int CFakeVideo::PoolAlloc(int count) { return PlainPoolAlloc(pool, count, outputFmt); }

void CFakeVideo::PoolRelease() { PlainPoolRelease(pool); }

CVideoOutputComponent* OpenFakeVideo() { return new CFakeVideo; }
