#include "Modules/WebCommand.h"

#include <algorithm>
#include <cstring>

#include "Common/StrUtils.h"
#include "Crypto/Crc32.h"

CWebCmdHolder WebCmdHolder;

void CWebAnswer::Clear()
{
    text_[0] = 0;
    length_ = 0;
}

void CWebAnswer::Append(const char* fmt, const char* name, const char* value)
{
    if (size_t(length_) + 1 >= kSize)
        return;
    length_ += splprintf(text_, kSize, size_t(length_), fmt, name, value);
}

void CWebAnswer::AddValue(const char* name, const char* value)
{
    Append(length_ ? "&%s=%s" : "%s=%s", name, value ? value : "");
}

void CWebAnswer::IntResult(int64_t n)
{
    char number[24];
    slprintf(number, "%li", long(n));
    AddValue("result", number);
}

bool CWebCmdHolder::Register(const char* key, CWebCommand* handler, int id)
{
    const size_t length = key ? strlen(key) : 0;
    if (!handler || length == 0 || length > kKeyMax || key[0] < 'a' || key[0] > 'z')
        return false;
    Entry e{};
    sstrcpy(e.key, key);
    e.handler = handler;
    e.crc = crc32(0, key, length);
    e.id = id;
    PosixLock lock(mx_);
    lists_[key[0] - 'a'].push_back(e);
    return true;
}

bool CWebCmdHolder::ProcessCommand(int type, const char* key, const char* value, CWebAnswer& answer)
{
    if (!key || key[0] < 'a' || key[0] > 'z')
        return false;
    const size_t length = strlen(key);
    const unsigned crc = crc32(0, key, length);
    PosixLock lock(mx_);
    for (const Entry& e : lists_[key[0] - 'a']) {
        if (e.crc != crc || strcmp(e.key, key) != 0)
            continue;
        if (type == 1)
            return e.handler->WebCmdGet(e.id, value, answer);
        if (type == 2)
            return e.handler->WebCmdSet(e.id, value, answer);
        return false;
    }
    return false;
}

void CWebCmdHolder::UnRegister(CWebCommand* handler)
{
    if (!handler)
        return;
    PosixLock lock(mx_);
    for (std::vector<Entry>& list : lists_)
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Entry& e) { return e.handler == handler; }),
                   list.end());
}

void WebUnRegisterHandler(CWebCommand* handler) { WebCmdHolder.UnRegister(handler); }
