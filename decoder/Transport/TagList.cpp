#include "Transport/TagList.h"

CTagList::CTagList(const void* payload, size_t length) : p_(static_cast<const uint8_t*>(payload)), len_(length)
{
    if (p_ && len_ >= kTagListOffset + 1 && p_[10] == 0x12 && p_[11] == 0x34 && p_[12] >= 0x20)
        pos_ = kTagListOffset;
}

bool CTagList::Next(StreamTag& tag)
{
    if (pos_ == 0 || pos_ + 2 > len_ || p_[pos_] == 0) {
        pos_ = 0;
        return false;
    }
    uint8_t n = p_[pos_ + 1];
    if (pos_ + 2 + n > len_) {
        pos_ = 0;
        return false;
    }
    tag.id = p_[pos_];
    tag.length = n;
    tag.value = p_ + pos_ + 2;
    pos_ += 2 + size_t(n);
    return true;
}
