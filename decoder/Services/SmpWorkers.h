// The worker threads of the pools: one stage per CPU and kind, each taking tasks until a halt.
#pragma once
#include "Common/TskStage.h"
#include "Services/SmpTaskMng.h"

class CpuTaskProcessor : public CTskStage {
public:
    // cpu: list position the worker serves; critical or normal; fast or slow CPU.
    CpuTaskProcessor(CSmpTaskMng& mng, int cpu, bool fast, bool critical);
    ~CpuTaskProcessor() override { TskClose(INFINITE); }
    // Creates and starts the thread; false when it could not be created.
    bool Start();

    int TskPrev() override;
    int TskFoo() override;
    int TskPost(int result) override;

private:
    CSmpTaskMng& mng_;
    int cpu_;
    bool fast_;
    bool critical_;
    char name_[32];
};

class CommTaskProcessor : public CTskStage {
public:
    CommTaskProcessor(CSmpTaskMng& mng, int index);
    ~CommTaskProcessor() override { TskClose(INFINITE); }
    bool Start();

    int TskPrev() override;
    int TskFoo() override;
    int TskPost(int result) override;

private:
    CSmpTaskMng& mng_;
    int index_;
    SmpTask task_;
    char name_[32];
};
