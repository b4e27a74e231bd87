// The control port's answer buffer and the table of key handlers that other modules may register.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/MutexObj.h"

// One answer: at most kSize - 1 characters; what would not fit is cut.
class CWebAnswer {
public:
    static constexpr size_t kSize = 4096;

    void Clear();
    // "name=value", after "&" when the buffer is not empty.
    void AddValue(const char* name, const char* value);
    // "result=%li" (or "&result=%li").
    void IntResult(int64_t n);
    const char* Text() const { return text_; }
    int Length() const { return length_; }

private:
    void Append(const char* fmt, const char* name, const char* value);
    char text_[kSize] = {};
    int length_ = 0;
};

// A key handler: each call returns true when it has answered.
class CWebCommand {
public:
    virtual bool WebCmdGet(int id, const char* value, CWebAnswer& answer) = 0;
    virtual bool WebCmdSet(int id, const char* value, CWebAnswer& answer) = 0;

protected:
    ~CWebCommand() = default;
};

// Handlers by the first letter "a".."z" of their key. Nothing in this system registers one, so
// every look-up fails and requests go on to the menu walk.
class CWebCmdHolder {
public:
    static constexpr size_t kKeyMax = 63;

    // type 1 get, 2 set; key in lower case. False when no handler answered.
    bool ProcessCommand(int type, const char* key, const char* value, CWebAnswer& answer);
    // False for a null handler, an empty or over-long key or one not starting with "a".."z".
    bool Register(const char* key, CWebCommand* handler, int id);
    // Removes every entry of handler, keeping the order of the rest.
    void UnRegister(CWebCommand* handler);

private:
    struct Entry {
        char key[kKeyMax + 1];
        CWebCommand* handler;
        unsigned crc;
        int id;
    };
    MutexObj mx_;
    std::vector<Entry> lists_[26];
};

extern CWebCmdHolder WebCmdHolder;

void WebUnRegisterHandler(CWebCommand* handler);
