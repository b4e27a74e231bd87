// What a web server or a hand-off can hand the HTTP file source: the input is read as a reply
// (time reply completion and time, header end, status, size and kind) and, up to its first zero
// byte, as a file name whose requests are then built.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TransDecoder/Receive/HttpFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    uint32_t time = 0;
    volatile bool sink = HttpTimeReplyComplete(text, size);
    sink = HttpServerTime(text, size, &time);
    const size_t end = HttpHeaderEnd(text, size);
    const HttpReplyHead head = HttpParseReplyHead(text, end ? end : size);
    sink = head.download;

    const std::string name(text, size);
    HttpFileName n;
    const char* reason = nullptr;
    if (SplitHttpName(name.c_str(), n, &reason)) {
        // whatever the name holds, each request has its own request line and header lines only
        for (const std::string& request : {HttpTimeRequest(n), HttpPlainRequest(n)}) {
            const std::string line = request.substr(0, request.find("\r\n"));
            size_t blanks = 0, lines = 0;
            for (char c : line)
                blanks += c == ' ';
            for (size_t at = 0; (at = request.find("\r\n", at)) != std::string::npos; at += 2)
                lines++;
            if (blanks != 2 || lines != 5 || request.find('\0') != std::string::npos)
                __builtin_trap();
        }
        sink = HttpPlayRequest(n, name.c_str(), "login", "password", "0", time).empty();
    }
    (void)sink;
    return 0;
}
