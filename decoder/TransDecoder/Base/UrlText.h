// The decoder's HTTP text client for outside requests (session broker, session-status poll):
// one GET over HTTP or HTTPS through libcurl, the server's certificate always verified.
#pragma once
#include <string>

// The body of a GET of the URL; empty when nothing came or the request failed (logged with the
// tag "HTTP"). Bounded in time ("HttpTimeoutMs", 10 s) and in size (64 KiB). The certificate
// authorities are the system's, or the file the setting "HttpsCAFile" names. The URL is handed to
// the client as data; it never reaches a shell.
std::string GetUrlText(const char* url);

// Percent-encodes a query value: letters, digits and "$-._~" stay, every other byte becomes %XX.
std::string UrlQueryValue(const char* text);
