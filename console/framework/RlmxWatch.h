// The RLMX transport statistics of the encoder service, one entry list per interface, for the
// encoder status page.
#pragma once
#include <string>
#include <vector>

#include <wx/object.h>

#include "Watch.h"

struct RLMXStatItem {
    std::string key;
    std::string value;
};

class RLMXStat {
public:
    virtual ~RLMXStat();
    // The value of the first entry with that key, or "".
    std::string get(const std::string& key) const;

    std::vector<RLMXStatItem> items;
};

class RLMXStatList : public wxObject {
public:
    ~RLMXStatList() override;
    // "nIF: %lu", then each interface's entries.
    void dp() const;

    std::vector<RLMXStat> items;
};

// Asks "get::stats_int_num", then "get::stats_int::%d" for each interface, and posts the list as
// the event's object. An interface's entries come in the reverse order of its reply.
class RLMXWatch : public BaseWatch {
public:
    RLMXWatch();
    // Split at every separator without trimming; no empty last part after a final separator.
    static std::vector<std::string> _str_explode(const std::string& text, char separator);
    // One interface's reply, "key=value" parts separated by ';', as entries in reverse order; a
    // part without '=' and a value makes none.
    static RLMXStat parseStat(const std::string& reply);

    // More interfaces than this are not asked: the count comes from the service.
    static constexpr int kMaxInterfaces = 64;

protected:
    void _exec() override;
};
