// The plug-in's storage as the host keeps it: keys with boolean, number or text values, saved to a
// file after every write so that they come back at the next load.
#pragma once
#include <map>
#include <mutex>
#include <string>

#include "CoreFoundation.h"

class CHostStorage {
public:
    // Reads the file when it exists; lines that cannot be read are skipped (and reported).
    explicit CHostStorage(std::string path);

    // A new reference to the stored value, or null.
    CFPropertyListRef Copy(CFStringRef key);
    // False for a key or value the file cannot hold (or a failed save).
    bool Write(CFStringRef key, CFPropertyListRef value);
    bool Remove(CFStringRef key);

private:
    bool Save();

    struct Value {
        char type;  // 'b' boolean, 'i' whole number, 'r' real number, 't' text
        std::string text;
    };
    std::string path_;
    std::mutex lock_;
    std::map<std::string, Value> values_;
};
