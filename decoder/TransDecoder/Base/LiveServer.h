// Live-server and session records of the network input: their profile keys, their "::" text forms
// for the control port, session codes and the names and addresses of the relay servers.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

class CProfSect;

// One relay server of the table.
struct LiveSrvEntry {
    char code;               // session-code character (capital letter or digit)
    std::string name;        // short name
    std::string address;     // default IPv4 address text
    std::string description;
};

// The relay servers and their domain: installation data, read from the profile ("RelayServers",
// "RelayDomain") with the built-in table and domain as defaults.
class CRelayTable {
public:
    // Reads the table now (settings are read where they are used).
    CRelayTable();
    int Count() const { return int(entries_.size()); }
    const LiveSrvEntry& Entry(int index) const { return entries_[size_t(index)]; }
    // Index of the entry with this code character, or -1.
    int FindCode(char code) const;
    // Index of the entry whose default address equals address, or -1.
    int FindAddress(const char* address) const;
    // Index of the entry with this short name (any letter case), or -1.
    int FindName(const char* name) const;
    // A name lower-cased and followed by the relay domain: the host name of a relay server.
    std::string HostName(const char* name) const;

private:
    std::vector<LiveSrvEntry> entries_;
    std::string domain_;
};

// The built-in login (and password) of session connections, setting "SessionLogin"; never logged.
std::string SessionLogin();
// A login for log lines: the session login is shown as "(session)".
const char* LoginForLog(const char* login);

struct IpLiveSrv {
    static constexpr const char* Separator = "::";
    static constexpr char Escape = '%';

    char server[256];
    int port;
    int resolveResult;  // table index of the resolved server, -1 when unresolved
    char resolved[16];
    char login[256];
    char password[256];  // always the 32-digit MD5 hex text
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
    // Null: DefSection. Loading leaves the record unresolved and turns a plain password into MD5.
    void LoadSettings(CProfSect* sect);
    void SaveSettings(CProfSect* sect);
    // Stores 32 hex digits as they are, any other text as its MD5 hex text.
    void SetPass(const char* text);
    // False when the code is not a valid session code; else the record becomes a session login.
    bool SetSession(const char* code);
    bool IsSession() const;
    // -1 a null server, port, login or password; -2 one of them empty; -3 a port that is not a
    // number up to 65535. Else stores the fields, resolves the server and returns 0.
    int SetConnStr(const char* server, const char* port, const char* login, const char* password, const char* rep,
                   const char* net1, const char* net2, const char* net3);
    int SetProtoStr(const char* proto, const char* ack_to, const char* snd_to, const char* cwnd, const char* cwnd_min,
                    const char* cwnd_max, const char* psize);
    // server::port::login::password::rep::net1::net2::net3, each field escaped.
    int SetConnection(const char* text);
    // The same form from the record; the password field stays empty (the digest is the key of the
    // server requests and is never answered). Returns the length.
    int GetConnection(char* out, size_t size) const;
    // proto::ack_to::snd_to::cwnd::cwnd_min::cwnd_max::psize.
    int SetProtocol(const char* text);
    int GetProtocol(char* out, size_t size) const;
};

// Any connection or protocol field differs (the resolved address and result are not compared).
bool operator!=(const IpLiveSrv& a, const IpLiveSrv& b);

struct IpSession {
    char code[256];
    char address[256];
    int port;
    int result;  // -1 not resolved yet, -2 invalid code, else the table index of its server

    void CleanUp();
    void LoadSettings(CProfSect* sect);
    void SaveSettings(CProfSect* sect);
    // The resolve result; an invalid code is stored as given and gives -2.
    int SetSession(const char* code);
    // Resolves the stored code again (port default 1770); true when the result is not negative.
    bool ResolveServer();
};

// Appends the field with "%" as "%25" and ":" as "%3A" at out + pos while 4 bytes of room remain;
// returns the new position.
size_t insesc(char* out, size_t size, size_t pos, const char* field);
// Copies the text up to the next "::" into field, "%" and two hex digits turned into their byte;
// returns where the next field begins (the end of the text after the last one).
const char* sepesc(const char* text, char* field, size_t size);

// "$" and the letters and digits of a session code, upper-cased; false when it is not one.
bool NormalizeSessionID(const char* text, char* out, size_t size);
// The table index of the code's server, or -1 (null argument), -2 (invalid code), -3 (the broker
// does not answer), -4 (the broker does not know the code).
int ResolveSessId(const char* code, char* address, size_t size, int* port);
bool GetLiveByName(const char* name, char* address, size_t size);
// The table index of the relay server a name or address resolves to, else -1; address (dotted
// text) is written when the name resolves.
int ResolveLiveSrv(const char* server, char* address, size_t size);
