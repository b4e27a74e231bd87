/*
 * Obtains a peer-to-peer session name from a broker in three steps: find a user id, send it in a
 * registration request, and pick the session line out of the reply. p2p_register runs these in
 * order and waits for each, so it can hold its thread for as long as the requests' time limits
 * allow. It returns an empty string on failure or cancellation, and the progress callback receives
 * the text for the user. Nothing is kept between calls.
 */
#include "P2PSession.h"

#include <cstdio>
#include <cstring>

#include "ColorPrint.h"
#include "HttpsGet.h"
#include "Settings.h"
#include "framework/EncCmd.h"

namespace {

constexpr int kSecondsPerHour = 3600;
// Room for more than the longest identifier taken, so that a longer one shows and is refused.
constexpr int kMachineIdReply = 256;
constexpr size_t kShortest = 3;

std::string TrimRight(const std::string& text)
{
    size_t end = text.size();
    // strchr also finds the terminating zero of its set, so zero bytes at the end are removed as
    // well. Leading white space stays.
    while (end > 0 && strchr(" \t\r\n\v\f", text[end - 1]))
        --end;
    return text.substr(0, end);
}

// Calls take(line) for each line, trailing white space removed, until it returns true.
template <class F>
void EachLine(const std::string& body, F take)
{
    for (size_t at = 0; at < body.size();) {
        // The last line needs no line feed, and a final one adds no empty line. "ab\r\ncd" gives
        // "ab" (the carriage return is trimmed) and then "cd"; an empty body gives no call.
        size_t end = body.find('\n', at);
        if (end == std::string::npos)
            end = body.size();
        if (take(TrimRight(body.substr(at, end - at))))
            return;
        at = end + 1;
    }
}

// The first line longer than 2 characters (and starting with lead, when given); empty when none
// comes or it is longer than max.
std::string FirstLine(const std::string& body, char lead, size_t max)
{
    std::string found;
    EachLine(body, [&](const std::string& line) {
        if (line.size() < kShortest || (lead && line[0] != lead))
            return false;
        if (line.size() <= max)
            found = line;
        else
            printc_red("# refused: a line of %zu characters (at most %zu)\n", line.size(), max);
        // A line that is too long ends the search too, so no later line is taken in its place.
        // With lead '$', the body "ok\n$abc" skips "ok" and yields "$abc".
        return true;
    });
    return found;
}

bool IsWord(const std::string& text)
{
    return text == "unknown" || text == "unsupported";
}

}  // namespace

std::string p2p_register_url(const std::string& broker, int port, int lifetimeHours, const std::string& uin)
{
    std::string base = broker;
    // Strips every trailing slash, so the path added below begins with exactly one.
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    // Widened before multiplying: 600000 hours make 2160000000 seconds, more than a 32-bit int
    // holds. 24 hours give 86400.
    const int64_t lifetime = int64_t(lifetimeHours) * kSecondsPerHour;
    return base + "/light/qbroker.php?req=register&direct=1&port=" + url_query_value(std::to_string(port)) +
           "&par=1&lifetime=" + url_query_value(std::to_string(lifetime)) + "&uin=" + url_query_value(uin);
}

std::string p2p_session_from_answer(const std::string& body)
{
    return FirstLine(body, '$', kP2PSessionMax);
}

std::string cloud_id_from_answer(const std::string& body)
{
    // A lead of 0 turns off the first-character test, so any line of 3 or more characters counts.
    return FirstLine(body, 0, kP2PUserIdMax);
}

// Tries the cloud instance id, then the service's machine identifier, then the default. Cancelling
// only ends the web request early: an id still comes back, so the caller has to test for
// cancellation itself.
std::string p2p_user_id(const P2PCancelled& cancelled)
{
    printf("P2P: cloud instance id from %s\n", cloud_instance_id_url.c_str());
    HttpsReply reply;
    const bool ok = https_get(cloud_instance_id_url, kCloudConnectMs, kCloudTotalMs, reply, cancelled);
    printf("P2P: cloud request: %d/%ld %s\n", reply.curl_code, reply.status, reply.error.c_str());
    if (ok) {
        const std::string id = cloud_id_from_answer(reply.body);
        if (!id.empty()) {
            printf("P2P: user id (cloud instance): %s\n", id.c_str());
            return id;
        }
    }
    char answer[kMachineIdReply] = "";
    const int n = getEncParam3(kP2PMachineIdCommand, answer, sizeof answer, ENCCMD_STRIP_RESULT | ENCCMD_QUIET);
    // The buffer counts only when the call reports a positive length; otherwise the identifier is
    // empty and the default is used.
    const std::string machine = n > 0 ? TrimRight(answer) : std::string();
    // The service's words for a key it does not serve are no identifier.
    if (!machine.empty() && !IsWord(machine) && machine.size() <= kP2PServiceIdMax) {
        printf("P2P: user id (service): %s\n", machine.c_str());
        return machine;
    }
    printc_red("# P2P: the service gave no machine identifier (%d)\n", n);
    printc_red("# P2P: using the default user id %s\n", kP2PDefaultUserId);
    return kP2PDefaultUserId;
}

// The progress callback is called without a test and must be set, whereas cancelled may be empty.
std::string p2p_register(int port, int lifetimeHours, const P2PCancelled& cancelled, const P2PProgress& progress)
{
    progress("P2P: finding the user id...");
    const std::string uin = p2p_user_id(cancelled);
    // p2p_user_id does not report cancellation, so without this test a cancelled registration
    // would go on to the broker request.
    if (cancelled && cancelled())
        return {};
    const std::string url = p2p_register_url(p2p_broker_url, port, lifetimeHours, uin);
    progress("P2P: registering with the session broker...");
    printf("P2P: request %s\n", url.c_str());
    HttpsReply reply;
    const bool ok = https_get(url, kBrokerConnectMs, kBrokerTotalMs, reply, cancelled);
    printf("P2P: broker request: %d/%ld %s\n", reply.curl_code, reply.status, reply.error.c_str());
    if (!ok) {
        progress("P2P: the session broker did not answer");
        return {};
    }
    // Prints the whole reply before the session is looked for, so the log also shows an answer
    // that names none. The lambda takes a copy, so the replacements do not touch reply.body.
    EachLine(reply.body, [](std::string line) {
        for (char& c : line)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                c = '?';  // no terminal controls from outside
        printc_gre("%s\n", line.c_str());
        return false;
    });
    const std::string session = p2p_session_from_answer(reply.body);
    if (session.empty()) {
        progress("P2P: the session broker named no session");
        return {};
    }
    printc_yel("P2P: session %s\n", session.c_str());
    progress("P2P: session " + session);
    return session;
}
