// The data the registry works on: one key list per category (field keys, in the order of the
// rows a page builds), the lookup set through which keys become fields, and the two sets of
// fields that the registry's one-time set-up marks.
#pragma once
#include <string>
#include <vector>

class PresetField;

extern const std::vector<std::string> PRESET_CAT_LIST_ENC;  // "codec", 0x1
extern const std::vector<std::string> PRESET_CAT_LIST_NET;  // "network", 0x2
extern const std::vector<std::string> PRESET_CAT_LIST_INPUT;  // "inputs", 0x4
extern const std::vector<std::string> PRESET_CAT_LIST_META;  // "metadata", 0x8
extern const std::vector<std::string> PRESET_CAT_LIST_TPT;  // "transport", 0x10
extern const std::vector<std::string> PRESET_CAT_LIST_VID;  // "video", 0x20
extern const std::vector<std::string> PRESET_CAT_LIST_AUD;  // "audio", 0x40
extern const std::vector<std::string> PRESET_CAT_LIST_CRYPT;  // "encryption", 0x200
extern const std::vector<std::string> PRESET_CAT_LIST_INFO;  // "status", 0x400
extern const std::vector<std::string> PRESET_CAT_LIST_VER;  // "version" "ver", 0x1000
extern const std::vector<std::string> PRESET_CAT_LIST_USE_RLMX;  // "userlmx", 0x2000
extern const std::vector<std::string> PRESET_CAT_LIST_RLMX;  // "rlmx", 0x4000
extern const std::vector<std::string> PRESET_CAT_LIST_UDP;  // "udp", 0x8000
extern const std::vector<std::string> PRESET_CAT_LIST_ORVEL_INFO;  // "orvel_info", 0x20000
extern const std::vector<std::string> PRESET_CAT_LIST_AUDIO_SOURCE_CONF;  // "audio_source_conf", 0x80000
extern const std::vector<std::string> PRESET_CAT_LIST_OVERRIDE_VIDEO;  // "dec_ov_video", 0x100000
extern const std::vector<std::string> PRESET_CAT_LIST_OVERRIDE_AUDIO;  // "dec_ov_audio", 0x200000
extern const std::vector<std::string> PRESET_CAT_LIST_OVERRIDE_VIDEO_AUDIO;  // "dec_ov_video_audio", 0x400000
extern const std::vector<std::string> PRESET_CAT_LIST_LUT_CONF;  // "lut_conf", 0x800000
extern const std::vector<std::string> PRESET_CAT_LIST_P2P_CONF;  // "p2p_conf", 0x1000000
extern const std::vector<std::string> PRESET_CAT_LIST_CDIMON_CONF;  // "cdimon_conf", 0x2000000

// The fields that keys are looked up in (129); keys are unique among them.
extern const std::vector<PresetField*> pf_base_set;
// Fields that accept an empty answer.
extern const std::vector<PresetField*> pf_empty_ok_set;
// Fields whose values are escaped when sent and unescaped when shown (the LUT paths).
extern const std::vector<PresetField*> pf_qmescape_set;
// The category names, filled by the registry's set-up.
extern std::vector<std::string> catnameList;

struct PresetCatBit {
    int bit;
    const std::vector<std::string>* keys;
};
struct PresetCatName {
    const char* name;
    int bit;
};
// Every category bit with its key list, in ascending bit order, and every name with its bit.
extern const std::vector<PresetCatBit> kPresetCatBits;
extern const std::vector<PresetCatName> kPresetCatNames;
