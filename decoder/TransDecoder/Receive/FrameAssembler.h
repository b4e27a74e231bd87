// The frame assembler ("NET CombineFrame"): takes packets out of the receive buffer one by one,
// collects the codec packets of each slice, has the codec library rebuild every complete slice
// into the frame in progress, gathers the frame's side data, hands audio packets to the audio
// decoder, has the stream format checked and queues complete frames for the decoder thread.
#pragma once
#include <cstdint>

#include "TransDecoder/Receive/RecvStack.h"
#include "TransDecoder/Receive/SliceCollector.h"

struct SRecvFrame;

class CFrameAssembler {
public:
    CFrameAssembler() = default;
    ~CFrameAssembler() { Forget(); }
    CFrameAssembler(const CFrameAssembler&) = delete;
    CFrameAssembler& operator=(const CFrameAssembler&) = delete;

    // One pass of the thread's loop; false when there was nothing to do (the thread then waits
    // a millisecond).
    bool Turn();
    // The frame in progress goes back to the pool; the slice being collected and the pending
    // packet are forgotten.
    void Forget();

private:
    void NoPacket();
    void Record();
    void Dispatch();
    void VideoPacket();
    void AudioPacket();
    void OtherPacket();
    // True when the collector works with the stream's codec generation; version: the stream's.
    bool CollectorIsStreams(uint16_t* version) const;
    void SwitchCollector(uint16_t version);
    void CompleteSlice();
    void FinishFrame();

    SlColl coll_;
    SRecvFrame* frame_ = nullptr;
    QPacket pkt_;
    bool pending_ = false;  // pkt_ is kept for the next pass
};

// Where the assembler hands each audio packet: the audio decoder's entry, which the program sets
// once at start. Without it audio packets are dropped (logged once).
using AudioPayloadHandler = int (*)(int type, const void* payload, int length, unsigned timeStampMs);
void AssemblerSetAudioHandler(AudioPayloadHandler handler);

// Body of the thread "NET CombineFrame": runs until the transport quits or an exit is pending.
uint32_t CheckFrameStackThread(void*);
