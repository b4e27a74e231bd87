// Live-server and session records of the network input (only what the parameters need so far;
// the live-server module completes them).
#pragma once
#include <cstddef>

class CProfSect;

// One relay server of the table.
struct LiveSrvEntry {
    char code;               // session-code character
    const char* name;        // short name
    const char* address;     // default IPv4 address text
    const char* description;
};
extern const LiveSrvEntry LiveSrvList[];
extern const int LiveSrvCount;

struct IpLiveSrv {
    char server[256];
    int port;
    int resolveResult;  // table index of the resolved server, -1 when unresolved
    char resolved[16];
    char login[256];
    char password[256];
    char rep[256];
    char net1[256];
    char net2[256];
    char net3[256];
    char file[256];
    char proto[32];
    char ack_to[32];
    char snd_to[32];
    char cwnd[64];
    char cwnd_min[64];
    char cwnd_max[64];
    char psize[32];

    void CleanUp();
    void LoadSettings(CProfSect* sect);
    void SetPass(const char* text);
    // False when the code is not a valid session code.
    bool SetSession(const char* code);
};

struct IpSession {
    char code[256];
    char address[256];
    int port;
    int result;  // -1 not resolved yet, -2 invalid code, else the table index of its server

    void CleanUp();
    void LoadSettings(CProfSect* sect);
    // The resolve result; -2 for an invalid code.
    int SetSession(const char* code);
    // Resolves the stored code again (port default 1770); true when the result is not negative.
    bool ResolveServer();
};

// Any connection or protocol field differs (the resolved address and result are not compared).
bool operator!=(const IpLiveSrv& a, const IpLiveSrv& b);

// The table index of the relay server a name or address resolves to, else -1; address (dotted
// text) is written when the name resolves.
int ResolveLiveSrv(const char* server, char* address, size_t size);

// The START and STOP requests that keep a relay server sending (mode 2: live-server record;
// mode 4: session code). Each returns the request length, 0 when it does not fit.
size_t BuildServerStart(int mode, const IpLiveSrv& live, const IpSession& session, char* out, size_t size);
size_t BuildServerStop(int mode, const IpLiveSrv& live, char* out, size_t size);

// "$" and the letters and digits of a session code, upper-cased; false when it is not one.
bool NormalizeSessionID(const char* text, char* out, size_t size);
