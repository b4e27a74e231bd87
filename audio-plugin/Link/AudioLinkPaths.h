// Where the audio link lives: the feed and capture sockets and the device's log file share one
// folder, "/Library/Preferences/Audio" unless the environment's ORVEL_AUDIO_LINK_DIR names another.
#pragma once
#include <cstdlib>
#include <string>

constexpr const char* kAudioLinkDirVariable = "ORVEL_AUDIO_LINK_DIR";
constexpr const char* kAudioLinkFeedName = ".fdvoltrcv";     // one feeder sends records to the device
constexpr const char* kAudioLinkCaptureName = ".fdvoltsnd";  // up to 16 readers get the device's output
constexpr const char* kAudioLinkLogName = "voltdrv.txt";     // the device's log, written only when it exists

inline std::string AudioLinkPath(const char* name)
{
    const char* dir = getenv(kAudioLinkDirVariable);
    std::string path = dir && *dir ? dir : "/Library/Preferences/Audio";
    if (path.back() != '/')
        path += '/';
    return path + name;
}
