// The CPU service and the worker pools of this machine for a benchmark, brought up once for the
// whole program (their start is logged).
#pragma once
#include <cstdlib>

#include "Services/ClockControl.h"
#include "Common/CmdLine.h"
#include "Common/Profile.h"
#include "Services/SmpTaskMng.h"

inline void BenchPoolsUp()
{
    static const bool up = [] {
        setenv("ORVEL_NO_RT", "1", 0);
        CpuCtrl.ModuleCreate(DefSection, &CmdLine);
        SmpTaskMng.ModuleCreate(DefSection, &CmdLine);
        return SmpTaskMng.ModuleInit(), true;
    }();
    (void)up;
}
