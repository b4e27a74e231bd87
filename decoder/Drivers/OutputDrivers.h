// Factories of the output drivers. The caller owns the result.
#pragma once

class CVideoOutputComponent;
class CAudioOutputComponent;

// The null outputs: never null.
CVideoOutputComponent* OpenFakeVideo();
CAudioOutputComponent* OpenFakeAudio();
// The virtual-audio output: null unless the device's feed socket is there. The audio half binds
// to the live video half (its clock and its status line), so the video half is made first.
CVideoOutputComponent* OpenAHalVideo();
CAudioOutputComponent* OpenAHalAudio();
