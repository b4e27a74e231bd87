/*
 * Fetches small text replies with one blocking libcurl GET per call and encodes values for use in
 * such URLs. GetUrlText makes a fresh handle each time, and Collect gathers the body into a Reply
 * on the caller's stack while the transfer runs. Any failure is logged with the host alone and
 * ends in an empty string, so a caller cannot tell it from an empty body.
 */
#include "TransDecoder/Base/UrlText.h"

#include <curl/curl.h>

#include <cctype>
#include <cstring>
#include <mutex>

#include "Common/Log.h"
#include "Common/Profile.h"

#define HTTPLOG(level, ...) LogPrint(level, LogTimer(), "HTTP", __VA_ARGS__)

namespace {

constexpr size_t kReplyMax = 64 * 1024;
constexpr long kConnectMs = 5000;
constexpr int kDefaultTimeoutMs = 10000;

struct Reply {
    std::string body;
    bool tooLarge = false;
};

// Returning less than was offered makes libcurl abort with a write error; tooLarge lets GetUrlText
// log the real cause.
size_t Collect(char* data, size_t size, size_t count, void* user)
{
    Reply* r = static_cast<Reply*>(user);
    size_t n = size * count;
    if (r->body.size() + n > kReplyMax) {
        r->tooLarge = true;
        return 0;  // ends the transfer
    }
    r->body.append(data, n);
    return n;
}

// The host part of a URL for log lines (what follows "://" up to the next "/"), else the URL.
std::string HostOf(const char* url)
{
    const char* p = strstr(url, "://");
    p = p ? p + 3 : url;
    std::string host(p, strcspn(p, "/?#"));
    return host.empty() ? std::string(url).substr(0, 80) : host;
}

}  // namespace

std::string GetUrlText(const char* url)
{
    if (!url || !*url)
        return {};
    static std::once_flag once;
    static CURLcode global = CURLE_OK;
    // curl_global_init must run once before any handle is used; call_once makes concurrent first
    // callers wait for it.
    std::call_once(once, [] { global = curl_global_init(CURL_GLOBAL_DEFAULT); });
    CURL* curl = global == CURLE_OK ? curl_easy_init() : nullptr;
    if (!curl) {
        HTTPLOG(5, "curl call error = %i", -1);
        return {};
    }
    char caFile[1024];
    DefSection->GetStr("HttpsCAFile", caFile, "");
    int timeoutMs = DefSection->GetInt("HttpTimeoutMs", kDefaultTimeoutMs);
    if (timeoutMs <= 0)
        timeoutMs = kDefaultTimeoutMs;
    Reply reply;
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed, and FAILONERROR fails only on status 400 and above, so a
    // redirect's own body would be returned.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (caFile[0])
        curl_easy_setopt(curl, CURLOPT_CAINFO, caFile);
    // Keeps libcurl from using signals for timeouts, which is needed in a program with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, kConnectMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(timeoutMs));
    // Refuses a reply whose announced length is too large; Collect enforces the limit when no
    // length is announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, long(kReplyMax));
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK) {
        HTTPLOG(5, "curl call error = %i", int(rc));
        std::string host = HostOf(url);
        if (reply.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            HTTPLOG(5, "Request to %s refused: reply larger than %zu bytes", host.c_str(), kReplyMax);
        else
            HTTPLOG(5, "Request to %s failed: %s", host.c_str(), error[0] ? error : curl_easy_strerror(rc));
        return {};
    }
    return reply.body;
}

std::string UrlQueryValue(const char* text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        // strchr would also match a zero byte, but the loop ends before one gets here. A space
        // becomes "%20".
        if (isalnum(c) || strchr("$-._~", c)) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
