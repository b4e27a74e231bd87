/*
 * Closes an output frame by moving the taken count into the frame count, so that the next insert
 * starts again at the front of the derived class's buffer.
 */
#include "Common/Log.h"
#include "TransDecoder/Audio/AudioPlugin.h"

CAudioPluginBase::CAudioPluginBase(int maxChannels)
{
    limits_.rate = 192000;
    limits_.channels = uint8_t(maxChannels);
    limits_.bits = 16;
}

int CAudioPluginBase::Process()
{
    frameCount_ = taken_;
    taken_ = 0;
    return frameCount_;
}

bool CAudioPluginBase::TakeChannelCount(int channels, const char* tag)
{
    if (channels == input_.channels)
        return false;
    LogPrint(3, LogTimer(), tag, "Count of channels changed %i -> %i", int(input_.channels), channels);
    input_.channels = uint8_t(channels);
    return true;
}
