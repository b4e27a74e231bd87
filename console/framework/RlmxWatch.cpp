/*
 * Polls the encoder service for its interface count and then for the statistics of each interface,
 * by default once a second. On the watch's thread, _exec sends the questions through Ask, turns
 * each reply into entries with parseStat and gathers them in one new list. That list passes to
 * _postDataEvent, which posts it or deletes it.
 */
#include "RlmxWatch.h"

#include <atomic>
#include <cstdio>

#include "ColorPrint.h"
#include "EncCmd.h"
#include "TextUtils.h"

namespace {

constexpr int kReplySize = 400;

// The reply's text after the last "result=", empty when nothing came.
std::string Ask(const std::string& cmd)
{
    char reply[kReplySize];
    const int n = _send_cmd_to_enc2(cmd.c_str(), ENC_HOST, ENC_PORT, false, true, reply, sizeof reply);
    // A failed request and an empty answer both come back as "", so callers cannot tell them
    // apart.
    return n > 0 ? std::string(reply, size_t(n)) : std::string();
}

}  // namespace

RLMXStat::~RLMXStat() = default;

std::string RLMXStat::get(const std::string& key) const
{
    for (const RLMXStatItem& item : items)
        if (item.key == key)
            return item.value;
    return std::string();
}

RLMXStatList::~RLMXStatList() = default;

void RLMXStatList::dp() const
{
    printf("nIF: %lu\n", static_cast<unsigned long>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        printf("--IF-%d--\n", int(i));
        for (const RLMXStatItem& e : items[i].items)
            printf("%s=%s\n", e.key.c_str(), e.value.c_str());
        printf("\n");
    }
}

RLMXWatch::RLMXWatch() : BaseWatch(false, 1000) {}

std::vector<std::string> RLMXWatch::_str_explode(const std::string& text, char separator)
{
    const char sep[2] = {separator, 0};
    return split(text.c_str(), sep, false);
}

RLMXStat RLMXWatch::parseStat(const std::string& reply)
{
    RLMXStat stat;
    for (const std::string& part : str_explode(reply, ';', true)) {
        const std::vector<std::string> pieces = str_explode(part, '=', true);
        // Inserting in front makes "a=1;b=2" come out as b, a. For a repeated key, get() therefore
        // finds the value that came last in the reply.
        if (pieces.size() >= 2)
            stat.items.insert(stat.items.begin(), RLMXStatItem{pieces[0], pieces[1]});
    }
    return stat;
}

void RLMXWatch::_exec()
{
    auto* list = new RLMXStatList;
    int count = 0;
    const std::string num = Ask("get::stats_int_num");
    // Without a number the count stays 0 and an empty list is posted.
    if (!num.empty())
        scan_int(num.c_str(), count);
    if (count > kMaxInterfaces) {
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            printc_red("# RLMX: the service reports %d interfaces; the first %d are shown\n", count, kMaxInterfaces);
        count = kMaxInterfaces;
    }
    // Checking before each request lets a quit take effect between interfaces.
    for (int i = 0; i < count && !ending(); ++i) {
        const std::string reply = Ask("get::stats_int::" + std::to_string(i));
        // A skipped interface leaves no gap: if 1 does not answer, interface 2 takes position 1 in
        // the list.
        if (reply.empty())
            continue;
        RLMXStat stat = parseStat(reply);
        if (!stat.items.empty())
            list->items.push_back(std::move(stat));
    }
    _postDataEvent(list);
}
