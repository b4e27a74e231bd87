// The hand-off request parser on any request text: nothing reads past the text, and a request it
// does not refuse redirects to an http(s) address whose header line cannot be broken.
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TransDecoder/Receive/HandOffRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4095));
    text.resize(strlen(text.c_str()));  // the listener hands on a terminated text
    HandOffRequest r = ParseHandOff(text.c_str());
    std::string log = HandOffLogText(text.c_str());
    if (log.find('\r') != std::string::npos)
        abort();
    for (const char* allow : {"", "portal.example, 127.0.0.1"}) {
        if (HandOffRefusal(r, allow))
            continue;
        std::string answer = HandOffRedirect(r);
        size_t at = answer.find("\r\nLocation: ");
        if (at == std::string::npos)
            abort();
        size_t end = answer.find("\r\n", at + 2);
        std::string location = answer.substr(at + 12, end - at - 12);
        bool http = !strncasecmp(location.c_str(), "http://", 7) || !strncasecmp(location.c_str(), "https://", 8);
        if (!http || location.find_first_of("\r\n") != std::string::npos)
            abort();
    }
    return 0;
}
