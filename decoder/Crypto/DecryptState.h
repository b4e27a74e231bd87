// The receive stack's decryption state of one stream: its mode, error count and alarm, and
// the search for the right mode when packets keep failing.
//
// Every failure raises the error count (at most 8); the alarm goes up when it reaches 7.
// Every success lowers it; packets are delivered only while the count is 0, and the alarm
// clears when the count gets back to 0. While the alarm is up the current mode is tried
// first and then the others; another mode takes over only after it alone has passed the
// checksum on kSwitchRun packets in a row, since a wrong key passes the 12-bit checksum
// once in 4096 packets.
#pragma once
#include "Crypto/StreamCrypto.h"

class CDecryptState {
public:
    using DecryptFn = int (*)(unsigned short mode, void* out, const void* in, unsigned length);
    static constexpr int kSwitchRun = 3;
    static constexpr int kAlarmCount = 7;
    static constexpr int kMaxErrors = 8;

    explicit CDecryptState(DecryptFn decrypt = CRYPTO_Decrypt) : m_Decrypt(decrypt) {}

    // Stream drop or transport start: no mode, no alarm, no errors.
    void Reset();
    // The mode announced by the stream's tags (0 is taken as 1).
    void SetMode(int mode);
    // Decrypts one encrypted payload into out (length - 2 bytes, not overlapping in). Returns
    // the plaintext length (at least 1: the inner payload type is its last byte) when the
    // packet is to be delivered, else -1.
    int Decrypt(void* out, const void* in, unsigned length);

    int Mode() const { return m_Mode; }
    bool Alarm() const { return m_Alarm; }
    int Errors() const { return m_Errors; }

private:
    int TryOtherModes(int current, void* out, const void* in, unsigned length);
    void SetAlarm(bool alarm);
    void Failed();
    void Succeeded();

    DecryptFn m_Decrypt;
    int m_Mode = 0;
    int m_Errors = 0;
    bool m_Alarm = false;
    int m_Candidate = 0;     // another mode that passed on the last packets
    int m_CandidateRun = 0;  // how many in a row
};
