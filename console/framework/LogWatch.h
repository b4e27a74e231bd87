// The service log page's watch: new lines of the service's log file (the setting
// "encoder-log-file"), the file's last 1000 lines at first and after it shrank.
#pragma once
#include <string>

#include "Watch.h"

class EncLogWatch : public BaseWatch {
public:
    EncLogWatch();

    // A pass posts at most this much text (with its closing zero), in pieces of at most 999
    // bytes per line, and stops when less than 200 bytes would stay free.
    static constexpr int kBufferSize = 102400;
    static constexpr int kTailLines = 1000;

protected:
    void _exec() override;

private:
    // "encoder-log-use-gets": the whole file each pass, its last 1000 lines of at most 299 bytes.
    void wholeFilePass(const std::string& path);

    long nextLine_ = 0;  // 0: not yet counted
    long lastSize_ = 0;
    long offset_ = 0;    // where line nextLine_ starts
};
