// The registry of parameter fields: a category name or a mask of category bits gives the ordered
// list of fields a page builds its rows and its polling list from; a key gives a field. The
// first registry object completes the field table once (flags, descriptions, converters).
#pragma once
#include <map>
#include <string>
#include <vector>

class PresetField;

// A page's list of fields: allocated by createPFList, deleted by the caller (not the fields).
typedef std::vector<PresetField*> PFList;

class PFMan {
public:
    PFMan();

    // Once per run, on the window thread before any page builds rows.
    static void init_global_dict();
    static void add_desc();

    // The fields of every category whose bit is in the mask, bits ascending, each list in its
    // order (a field in two categories comes twice); null when there are none.
    PFList* createPFList(int mask);
    // Null for a null or unknown name (names compare with case).
    PFList* createPFList(const char* name);
    // The field of pf_base_set with this key (with case), or null.
    static PresetField* get_pf_by_name(const std::string& key);

    static std::map<std::string, int> PRESET_CAT_DICT;
    static std::map<int, const std::vector<std::string>*> PRESET_CAT_BIT_ID;
};
