#include "Transport/PayloadRecords.h"

#include "Common/LeBytes.h"

size_t AncWordsUnpack(const void* payload, size_t length, uint16_t* words, size_t max)
{
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    if (!p || !words)
        return 0;
    size_t n = 0;
    for (size_t i = 0; i + 4 <= length; i += 4) {
        uint32_t v = RdLe32(p + i);
        for (int k = 0; k < 3 && n < max; k++)
            words[n++] = uint16_t((v >> (10 * k)) & 0x3FF);
    }
    return n;
}

bool DolbyPieceUnpack(const void* payload, size_t length, DolbyPiece& piece)
{
    const uint8_t* p = static_cast<const uint8_t*>(payload);
    if (!p || length < 7)
        return false;
    DolbyPiece d{p[0], RdLe16(p + 1), RdLe16(p + 3), RdLe16(p + 5), p + 7};
    if (d.total > kDolbyBlockMax || size_t(d.length) > length - 7 || uint32_t(d.offset) + d.length > d.total)
        return false;
    piece = d;
    return true;
}

bool CPathInfo::Next(PathInfoRecord& rec)
{
    if (pos_ + 3 > len_)
        return false;
    uint16_t n = RdLe16(p_ + pos_ + 1);
    if (pos_ + 3 + n > len_) {
        pos_ = len_;
        return false;
    }
    rec = PathInfoRecord{p_[pos_], n, p_ + pos_ + 3};
    pos_ += 3 + size_t(n);
    return true;
}

bool PathInfoClock(const PathInfoRecord& rec, uint32_t* seconds, uint32_t* micros)
{
    if (rec.kind != PATH_CLOCK || rec.length < 8)
        return false;
    if (seconds)
        *seconds = RdLe32(rec.value);
    if (micros)
        *micros = RdLe32(rec.value + 4);
    return true;
}

bool PathInfoSeqReport(const PathInfoRecord& rec, PathSeqReport& report)
{
    if (rec.kind != PATH_SEQREPORT || rec.length < 4)
        return false;
    uint16_t bytes = RdLe16(rec.value + 2);
    if (size_t(bytes) > size_t(rec.length) - 4)
        return false;
    report = PathSeqReport{RdLe16(rec.value), bytes, rec.value + 4};
    return true;
}
