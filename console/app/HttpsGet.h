// The console's client for outside GET requests (session broker, cloud instance identity):
// libcurl in the process, the server's certificate and name always verified, bounded in time and
// size. Addresses and values are handed to the library as data; nothing reaches a shell.
#pragma once
#include <functional>
#include <string>

struct HttpsReply {
    long status = 0;     // the HTTP status, 0 when none came
    int curl_code = -1;  // the library's result, 0 when the transfer completed
    std::string body;
    std::string error;   // why the request failed, empty when it did not
};

// Replies are refused beyond this size.
constexpr size_t kHttpsReplyMax = 64 * 1024;

// GET of an http or https address; connectMs bounds the connection, totalMs the whole request.
// The certificate authorities are the system's, or those of the file https_ca_file names. A
// request ends early once cancelled (checked several times a second) answers true. True for a
// completed transfer with a status below 400.
bool https_get(const std::string& url, int connectMs, int totalMs, HttpsReply& reply,
               const std::function<bool()>& cancelled = {});

// A query value percent-encoded: letters, digits and "-._~" stay, every other byte is %XX.
std::string url_query_value(const std::string& text);
