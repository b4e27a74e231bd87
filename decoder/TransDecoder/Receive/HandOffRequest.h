// One hand-off request of the web portal (the browser on this machine, sent to the decoder's local
// HTTP port): its method, its query values (each Base64 in the request) and the answers.
#pragma once
#include <string>

struct HandOffRequest {
    bool handled = false;  // HEAD, GET or POST; every other method gets the skip answer
    std::string l, p, sip, sip_web, sip_web2, fpath, fname, fsize, sp, rep, net1, net2, net3, drm, url, fid, proto,
        ack_to, snd_to, cwnd, cwnd_max, cwnd_min, psize, timeshift;

    // A file to play from a server: url reads as a non-zero number and fname is not empty.
    bool IsFile() const;
};

// Every value of the request text; an empty sip_web takes the value of sip.
HandOffRequest ParseHandOff(const char* request);
// The value of key: the text after "?key=" (else "&key=") up to the next "&" anywhere after it,
// Base64-decoded; empty when the key is missing or no "&" follows.
std::string HandOffValue(const char* request, const char* key);

// Why the decoder must not act on the request, or null. Values may hold no control character and
// no blank; the redirect goes to an http(s) address only; a file to play is an http(s) address;
// with an allow-list (host names or addresses separated by blanks or commas) the relay server, the
// file server and the portal the browser returns to must each be on it.
const char* HandOffRefusal(const HandOffRequest& r, const char* allowList);

// The request text for the log: the password value cut out, control characters shown as '.'.
std::string HandOffLogText(const char* request);

// The 206-byte answer to every method other than HEAD, GET and POST.
extern const char kHandOffSkipAnswer[];
// The "302 Found" that sends the browser back to the portal.
std::string HandOffRedirect(const HandOffRequest& r);
