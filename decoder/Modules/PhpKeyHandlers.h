// The rows of the control port's key table and the handlers of its keys with logic of their own.
// Each handler answers the request and returns true, or returns false to send the request on.
#pragma once
#include <cstdint>

#include "Modules/PhpKeys.h"

enum : uint8_t { kGet = 1, kSet = 2, kBoth = 3 };

struct KeyRow;
using KeyHandler = bool (*)(const KeyRow& row, PhpRequest& r);

struct KeyRow {
    const char* name;
    KeyHandler handler;
    const char* prof = nullptr;     // profile key
    const char* def = "";           // its default
    void (*apply)(int) = nullptr;   // the running value a set assigns
    const char* restart = nullptr;  // restart message
    int (*current)() = nullptr;     // a set restarts only when the value differs from this
    uint8_t ops = kBoth;
    bool prefix = false;            // matches every key with this beginning
};

// Stored keys: the profile text on get; on set the value stored as sent, the running value
// assigned and the restart asked for.
bool GetStored(const KeyRow& row, PhpRequest& r);
bool Stored(const KeyRow& row, PhpRequest& r);

// Keys a read-only peer may not ask: the ones that act when read and the ones that carry a secret.
bool PhpRefusedReadOnly(const char* key);

bool KeyAction(const KeyRow&, PhpRequest& r);
bool KeyAppVersion(const KeyRow&, PhpRequest& r);
bool KeyAudioLevel(const KeyRow&, PhpRequest& r);
bool KeyCodecVersion(const KeyRow&, PhpRequest& r);
bool KeyCodecError(const KeyRow&, PhpRequest& r);
bool KeyClearLog(const KeyRow&, PhpRequest& r);
bool KeyDolbyInfo(const KeyRow&, PhpRequest& r);
bool KeyDolbyTunneling(const KeyRow&, PhpRequest& r);
bool KeyEncryptionKey(const KeyRow&, PhpRequest& r);
bool KeyEncryptionState(const KeyRow&, PhpRequest& r);
bool KeyEncryptionWarn(const KeyRow&, PhpRequest& r);
bool KeyEnableMulticast(const KeyRow&, PhpRequest& r);
bool KeyIpMode(const KeyRow&, PhpRequest& r);
bool KeyIpStop(const KeyRow&, PhpRequest& r);
bool KeyIpLiveConn(const KeyRow&, PhpRequest& r);
bool KeyIpLiveProto(const KeyRow&, PhpRequest& r);
bool KeyIpSession(const KeyRow&, PhpRequest& r);
bool KeyJpegActive(const KeyRow&, PhpRequest& r);
bool KeyJitter(const KeyRow& row, PhpRequest& r);
bool KeyLutFile(const KeyRow& row, PhpRequest& r);
bool KeyLogging(const KeyRow& row, PhpRequest& r);
bool KeyLatency(const KeyRow& row, PhpRequest& r);
bool KeyLatencyInfo(const KeyRow&, PhpRequest& r);
bool KeyOutputStatus(const KeyRow&, PhpRequest& r);
bool KeyOutputCable(const KeyRow&, PhpRequest& r);
bool KeyOutputDriver(const KeyRow& row, PhpRequest& r);
bool KeySession(const KeyRow&, PhpRequest& r);
bool KeyStreamVersion(const KeyRow&, PhpRequest& r);
bool KeyShowTimer(const KeyRow&, PhpRequest& r);
bool KeyStatsCount(const KeyRow&, PhpRequest& r);
bool KeyStatsPath(const KeyRow&, PhpRequest& r);
bool KeyTimecode(const KeyRow&, PhpRequest& r);
bool KeyTimecodeText(const KeyRow&, PhpRequest& r);
bool KeyTestSound(const KeyRow&, PhpRequest& r);
bool KeyVideoOutFmt(const KeyRow&, PhpRequest& r);
