#include "Crypto/DecryptState.h"

#include "Common/Log.h"

void CDecryptState::Reset()
{
    m_Mode = 0;
    m_Errors = 0;
    m_Alarm = false;
    m_Candidate = 0;
    m_CandidateRun = 0;
}

void CDecryptState::SetMode(int mode)
{
    m_Mode = mode;
    m_Candidate = 0;
    m_CandidateRun = 0;
}

// Logged on the changes of the alarm only, so a stream of bad packets gives two lines.
void CDecryptState::SetAlarm(bool alarm)
{
    if (alarm == m_Alarm)
        return;
    m_Alarm = alarm;
    const char* mode = CRYPTO_GetTextMode((unsigned short)(m_Mode ? m_Mode : CRYPTO_AES128));
    if (alarm)
        LogPrint(4, LogTimer(), "TSPT", "Encrypted packets fail their checks with %s: wrong key or mode?", mode);
    else
        LogPrint(3, LogTimer(), "TSPT", "Encrypted packets decrypt again with %s", mode);
}

void CDecryptState::Failed()
{
    if (m_Errors < kMaxErrors)
        ++m_Errors;
    if (m_Errors >= kAlarmCount)
        SetAlarm(true);
}

void CDecryptState::Succeeded()
{
    if (m_Errors > 0)
        --m_Errors;
    if (m_Errors >= kAlarmCount)
        SetAlarm(true);
    else if (m_Errors == 0)
        SetAlarm(false);
}

// Returns the plaintext length once another mode has passed kSwitchRun packets in a row
// (it then becomes the stream's mode), else -1.
int CDecryptState::TryOtherModes(int current, void* out, const void* in, unsigned length)
{
    for (int mode = CRYPTO_AES128; mode < CRYPTO_MODES; ++mode) {
        if (mode == current)
            continue;
        int got = m_Decrypt((unsigned short)mode, out, in, length);
        if (got < 0)
            continue;
        m_CandidateRun = mode == m_Candidate ? m_CandidateRun + 1 : 1;
        m_Candidate = mode;
        if (m_CandidateRun < kSwitchRun)
            return -1;
        LogPrint(4, LogTimer(), "TSPT", "Decryption mode changes from %s to %s",
                 CRYPTO_GetTextMode((unsigned short)current), CRYPTO_GetTextMode((unsigned short)mode));
        SetMode(mode);
        return got;
    }
    m_Candidate = 0;
    m_CandidateRun = 0;
    return -1;
}

int CDecryptState::Decrypt(void* out, const void* in, unsigned length)
{
    const int current = m_Mode ? m_Mode : CRYPTO_AES128;
    int got = m_Decrypt((unsigned short)current, out, in, length);
    if (got >= 0) {
        m_Candidate = 0;
        m_CandidateRun = 0;
    } else if (m_Alarm) {
        got = TryOtherModes(current, out, in, length);
    }
    if (got < 0) {
        Failed();
        return -1;
    }
    Succeeded();
    return m_Errors == 0 && got > 0 ? got : -1;
}
