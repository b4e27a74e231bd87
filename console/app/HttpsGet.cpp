/*
 * Performs one blocking GET per call on a fresh libcurl handle, with the library itself set up
 * once for the process. While curl_easy_perform runs, Collect gathers the body and Progress polls
 * for cancellation; either can end the transfer, and https_get turns the resulting code into the
 * error text. url_query_value stands apart and prepares values for the address.
 */
#include "HttpsGet.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "ColorPrint.h"
#include "Settings.h"

namespace {

size_t Collect(char* data, size_t size, size_t count, void* user)
{
    auto* reply = static_cast<HttpsReply*>(user);
    const size_t n = size * count;
    // A count other than n makes libcurl stop with CURLE_WRITE_ERROR, which https_get reports as a
    // reply that is too large.
    if (reply->body.size() + n > kHttpsReplyMax)
        return 0;  // ends the transfer
    reply->body.append(data, n);
    return n;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancelled = static_cast<const std::function<bool()>*>(user);
    return (*cancelled)() ? 1 : 0;
}

// Threads arriving together wait for the first one to finish. A failed set-up is remembered and
// not tried again, so later requests fail too.
bool GlobalInit()
{
    static std::once_flag once;
    static CURLcode global = CURLE_OK;
    std::call_once(once, [] {
        global = curl_global_init(CURL_GLOBAL_DEFAULT);
        // The requests are made in the process: a client program named by the settings is not run.
        if (curl_cmd != "curl")
            printc_yel("# curl-cmd \"%s\" is not used: the console makes its requests itself\n", curl_cmd.c_str());
    });
    return global == CURLE_OK;
}

}  // namespace

bool https_get(const std::string& url, int connectMs, int totalMs, HttpsReply& reply,
               const std::function<bool()>& cancelled)
{
    reply = HttpsReply();
    CURL* curl = GlobalInit() ? curl_easy_init() : nullptr;
    if (!curl) {
        reply.error = "no HTTP client";
        return false;
    }
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is therefore an ordinary completed reply: a 302 returns true with its own status
    // and body.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!https_ca_file.empty())
        curl_easy_setopt(curl, CURLOPT_CAINFO, https_ca_file.c_str());
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // The star matches every host, so proxies named in the environment are ignored.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(totalMs));
    // Stops a reply whose announced length is too large; Collect covers those that announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE, long(kHttpsReplyMax));
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    if (cancelled) {
        // libcurl leaves progress calls off by default, so without this Progress would not be
        // called.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, Progress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &cancelled);
    }
    const CURLcode rc = curl_easy_perform(curl);
    // Read before the cleanup frees the handle, and also after a failure, so a cut-off reply can
    // still carry its status.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
    curl_easy_cleanup(curl);
    reply.curl_code = int(rc);
    if (rc != CURLE_OK) {
        reply.error = rc == CURLE_ABORTED_BY_CALLBACK ? std::string("cancelled")
                      : rc == CURLE_WRITE_ERROR || rc == CURLE_FILESIZE_EXCEEDED
                          ? "reply larger than " + std::to_string(kHttpsReplyMax) + " bytes"
                          : std::string(error[0] ? error : curl_easy_strerror(rc));
        reply.body.clear();
        return false;
    }
    // Here the body is kept and curl_code stays 0, which tells a server's refusal from a failed
    // transfer.
    if (reply.status >= 400) {
        reply.error = "HTTP status " + std::to_string(reply.status);
        return false;
    }
    return true;
}

std::string url_query_value(const std::string& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // strchr would also find the string's terminator, so a zero byte is ruled out first and
        // becomes %00. A space (0x20) becomes %20.
        if (plain || (c && strchr("-._~", c))) {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}
