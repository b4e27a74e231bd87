// The relay servers (live servers) offered on the network pages: a built-in table, optionally
// replaced by the servers of an XML file. A server's index is its position in the list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <wx/arrstr.h>

struct LiveServer {
    LiveServer() = default;
    LiveServer(std::string hostname, std::string name3, std::string sessID, std::string ip);
    void set_default();

    std::string ip;
    int32_t port = 1770;
    int32_t ttl = 175;
    int32_t packetSize = 1392;
    int32_t stuff = 1;
    std::string hostname;
    std::string sessID;
    std::string name3;
};

class LSMan {
public:
    // Empties the list and appends the built-in servers; returns their number.
    int loadDefault();
    // Replaces the list by the file's "decoder" elements; keeps it when the file has none.
    void load(const char* path);
    void add(const std::string& hostname, const std::string& name3, const std::string& sessID, const std::string& ip);
    // The server at index, or null outside the list.
    const LiveServer* get(int index) const;
    const LiveServer* ls(int index) const { return get(index); }
    int size() const { return int(servers_.size()); }
    void clear() { servers_.clear(); }
    // The display names, in list order, for a choice control.
    wxArrayString wxas() const;

private:
    std::vector<LiveServer> servers_;
};

extern LSMan lsMan;
