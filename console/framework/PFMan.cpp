/*
 * Turns category names and bits into lists of shared field pointers, and completes the fields
 * after their construction. A name leads through PRESET_CAT_DICT to its bits, these lead through
 * PRESET_CAT_BIT_ID to rows of keys, and get_pf_by_name resolves each key. Both maps are empty
 * until init_global_dict has run, so earlier category lookups find nothing.
 */
#include "PFMan.h"

#include "Categories.h"
#include "FieldConverters.h"
#include "FieldTable.h"

std::map<std::string, int> PFMan::PRESET_CAT_DICT;
std::map<int, const std::vector<std::string>*> PFMan::PRESET_CAT_BIT_ID;

namespace {

// A plain bool without a lock, which is enough only while set-up stays on one thread.
bool g_setUpDone = false;

struct Description {
    PresetField* field;
    const char* text;  // the unit, then what the value means
};

}  // namespace

PFMan::PFMan()
{
    init_global_dict();
}

void PFMan::add_desc()
{
    const Description descriptions[] = {
        {&pf_rlmx_cwnd, "packets; Maximum packets in flight for all interfaces"},
        {&pf_rlmx_cwndmin, "packets; Minimum window size for an interface"},
        {&pf_rlmx_cwndmax, "packets; Maximum window size for an interface"},
        {&pf_rlmx_ackto, "ms; Acknowledgement timeout"},
        {&pf_rlmx_sndto, "ms; How long interface is to wait before switching to ping/echo mode"},
        {&pf_rlmx_rttm, "times; Number of times a packet is resent"},
        {&pf_rlmx_jitter2, "percent; 0 - no prebuffer, 100 - twice delay"},
        {&pf_rlmx_maxbrt, "percent; Total bandwidth including resent packets"},
        {&pf_p2p_timeout, "sec"},
        {&pf_p2p_lifetime, "hour"},
    };
    for (const Description& d : descriptions)
        d.field->description = d.text;
}

void PFMan::init_global_dict()
{
    if (g_setUpDone)
        return;
    if (PRESET_CAT_BIT_ID.empty()) {
        for (const PresetCatBit& row : kPresetCatBits)
            PRESET_CAT_BIT_ID.emplace(row.bit, row.keys);
    }
    // emplace keeps the first row of a repeated name, whereas catnameList takes every row.
    if (PRESET_CAT_DICT.empty()) {
        for (const PresetCatName& row : kPresetCatNames) {
            PRESET_CAT_DICT.emplace(row.name, row.bit);
            catnameList.emplace_back(row.name);
        }
    }
    for (PresetField* f : pf_empty_ok_set)
        f->accept_empty = true;
    for (PresetField* f : pf_qmescape_set) {
        f->unescape_result = true;
        f->escape_value = true;
    }
    add_desc();
    g_setUpDone = true;

    // Converters are attached here because the field definitions do not carry them; the early
    // return above keeps this to one run.
    pf_reso.set_int_hook = _setResolutionCmd_2;
    pf_reso.set_int_list_hook = _setResolutionCmds_2;
    pf_reso.parse_int_hook = _parse_reso_;
    pf_standby_delay.get_command = "get::action::4036";
    pf_standby_delay.parse_int_hook = _parse_standby_delay;
    pf_standby_delay.set_int_hook = set_standby_delay;
    pf_dwcvthd.parse_int_hook = _parse_dwcvthd_;
    pf_dwcvthd.error_mode = 0;
    pf_dummy_str.static_value = true;
}

PFList* PFMan::createPFList(int mask)
{
    auto* list = new PFList;
    for (int b = 0; b < 32; ++b) {
        // Shifting an unsigned 1 lets bit 31 be reached without signed overflow. Mask 5 matches at
        // b = 0 and b = 2.
        const int bit = int(1u << b);
        if (!(mask & bit))
            continue;
        const auto row = PRESET_CAT_BIT_ID.find(bit);
        if (row == PRESET_CAT_BIT_ID.end())
            continue;
        for (const std::string& key : *row->second) {
            // A key without a registered field is skipped, so a list can be shorter than its row.
            if (PresetField* f = get_pf_by_name(key))
                list->push_back(f);
        }
    }
    if (list->empty()) {
        delete list;
        return nullptr;
    }
    return list;
}

PFList* PFMan::createPFList(const char* name)
{
    // Must precede the lookup, which builds a std::string from the pointer.
    if (!name)
        return nullptr;
    const auto it = PRESET_CAT_DICT.find(name);
    return it == PRESET_CAT_DICT.end() ? nullptr : createPFList(it->second);
}

PresetField* PFMan::get_pf_by_name(const std::string& key)
{
    for (PresetField* f : pf_base_set)
        if (f->key == key)
            return f;
    return nullptr;
}
