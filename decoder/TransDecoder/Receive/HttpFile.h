// The texts of the HTTP file source: the parts of a file's name, the requests it sends (time
// request, encrypted play command, plain download) and the checks of the server's replies.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct HttpFileName {
    std::string scheme;     // up to and including the first "//" (or "\\") from the fourth character
    std::string host;       // up to the next slash or backslash
    std::string path;       // the rest, beginning with its slash; may be empty
    std::string directory;  // the path's first component with its slash (the whole one-component path)
    std::string file;       // after the last slash or backslash of the whole name
    bool https = false;     // the scheme is "https://" in any letter case

    // The time request is asked for only when the directory is longer than "/".
    bool HasDirectory() const { return directory.size() > 1; }
};

// False (with a reason) for a name without a scheme's slashes, without a host, or with a host
// other than letters, digits, '.', '-' and '_'.
bool SplitHttpName(const char* name, HttpFileName& out, const char** reason);

// Requests, each line ending with "\r\n", the header ended by a blank line. Every request asks
// the server to close the connection after its reply. Bytes of the path that would change the
// request line (blanks, control and non-ASCII bytes) are sent percent-encoded.
std::string HttpTimeRequest(const HttpFileName& n);
std::string HttpPlainRequest(const HttpFileName& n);
// The POST of the encrypted play command: the command names the file, is encrypted with the
// password under the server's time and travels with the whole name, the login and the time offset.
std::string HttpPlayRequest(const HttpFileName& n, const char* wholeName, const char* login, const char* password,
                            const char* timeOffset, uint32_t serverTime);

// The reply to the time request is complete once a "Content-Length:" line came before the blank
// line and the body after it is that long.
bool HttpTimeReplyComplete(const char* reply, size_t length);
// The decimal number in double quotes after "__servertime"; false when there is none.
bool HttpServerTime(const char* reply, size_t length, uint32_t* time);

// Length of a reply header up to and including its blank line; 0 while it has not ended.
size_t HttpHeaderEnd(const char* text, size_t length);

struct HttpReplyHead {
    int status = 0;         // of the status line "HTTP/1.x NNN", 0 without one
    long long size = 0;     // after "Content-Length:", 0 when absent
    bool download = false;  // "application/octet-stream" is in the header
};
// Reads a whole header (as HttpHeaderEnd measured it).
HttpReplyHead HttpParseReplyHead(const char* head, size_t length);
