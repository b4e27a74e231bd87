// The registry over the field table: categories by name and by mask in their orders, key
// lookups, and the one-time completion of the table.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/Categories.h"
#include "framework/FieldTable.h"
#include "framework/PFMan.h"

namespace {

// A null list, which is what an unknown name or mask gives, becomes an empty result, so a
// comparison fails instead of crashing.
std::vector<std::string> Keys(const PFList* list)
{
    std::vector<std::string> keys;
    if (list)
        for (const PresetField* f : *list)
            keys.push_back(f->key);
    return keys;
}

// The caller owns the list that createPFList returns, hence the unique_ptr. The fields in it are
// global objects, so the pointers stay good after both the registry and the list are gone.
std::unique_ptr<PFList> Category(const char* name)
{
    PFMan registry;
    return std::unique_ptr<PFList>(registry.createPFList(name));
}

TEST(ConsoleRegistry, CategoriesInTheirOrder)
{
    // Each row gives the full length and a few positions, mainly the ends and the places where a
    // list changes subject. In "codec", for instance, the audio fields start at 16 and end at 18.
    const struct {
        const char* name;
        size_t count;
        std::map<size_t, PresetField*> at;  // fields at given positions
    } cases[] = {
        {"codec", 19, {{0, &pf_reso}, {13, &pf_recycleint}, {16, &pf_audio_codec}, {18, &pf_audio_rate}}},
        {"video", 16, {{0, &pf_reso}, {4, &pf_recycleint}, {15, &pf_dynamicRes}}},
        {"audio", 3, {{0, &pf_audio_codec}, {1, &pf_audio_channels}, {2, &pf_audio_rate}}},
        {"network", 9, {{0, &pf_bitrate}, {7, &pf_fec}, {8, &pf_shuffle}}},
        {"inputs", 2, {{0, &pf_audio_input_mac}, {1, &pf_video_input_mac}}},
        {"metadata", 5, {{0, &pf_meta_drm}, {1, &pf_meta_tit}, {4, &pf_meta_pro}}},
        {"transport", 10, {{0, &pf_rlmx_use}, {1, &pf_rlmx_manual}, {9, &pf_rlmx_maxbrt}}},
        {"userlmx", 1, {{0, &pf_rlmx_use}}},
        {"rlmx", 9, {{0, &pf_rlmx_manual}, {8, &pf_rlmx_maxbrt}}},
        {"udp", 1, {{0, &pf_multiplex}}},
        {"encryption", 2, {{0, &pf_crypt_mode}, {1, &pf_crypt_key}}},
        {"status", 20, {{0, &inf_insignal}, {10, &inf_shuffle}, {19, &inf_is_rlmx}}},
        {"version", 3, {{0, &inf_enc_ver}, {1, &inf_builddate}, {2, &inf_encoder_ip1}}},
        {"ver", 3, {{0, &inf_enc_ver}, {2, &inf_encoder_ip1}}},
        {"orvel_info", 24, {{0, &pf_orvel_video}, {5, &inf_shuffle}, {15, &pf_ipmode_ro}, {23, &pf_orvel_recvd}}},
        {"audio_source_conf", 5, {{0, &pf_snd_passthrough}, {3, &pf_snd_downmixtype}, {4, &pf_snd_passlevel}}},
        {"dec_ov_video", 4, {{0, &pf_ov_reso}, {3, &pf_ov_layout}}},
        {"dec_ov_audio", 2, {{0, &pf_snd_disabledownmix}, {1, &pf_snd_downmixtype2}}},
        {"dec_ov_video_audio", 7, {{0, &pf_ov_reso}, {4, &pf_snd_disabledownmix}, {6, &pf_snd_downmixtype}}},
        {"lut_conf", 4, {{0, &pf_lut_3d1}, {2, &pf_lut_1d}, {3, &pf_lut_fc}}},
        {"p2p_conf", 4, {{0, &pf_p2p_port}, {2, &pf_p2p_lifetime}, {3, &pf_p2p_timeout}}},
        {"cdimon_conf", 7, {{0, &pf_cdimon_state}, {6, &pf_cdimon_status}}},
    };
    for (const auto& c : cases) {
        const auto list = Category(c.name);
        // An unknown name gives null, and the lines below read the list, so the test has to stop
        // here.
        ASSERT_TRUE(list) << c.name;
        EXPECT_EQ(list->size(), c.count) << c.name;
        for (const auto& [pos, field] : c.at)
            EXPECT_EQ(list->at(pos), field) << c.name << " at " << pos;
    }
    // "video" is the "codec" list without its audio fields, in another order.
    const auto codec = Category("codec"), video = Category("video"), audio = Category("audio");
    // Sets compare the members without their order. "codec" has 19 fields, and without the last
    // three it has the 16 of "video"; pf_recycleint is at 13 in one and at 4 in the other.
    EXPECT_EQ(std::set<PresetField*>(video->begin(), video->end()),
              std::set<PresetField*>(codec->begin(), codec->end() - 3));
    EXPECT_EQ(std::vector<PresetField*>(codec->end() - 3, codec->end()), *audio);
    // The decoder's output page and the encoder's source page show the same down-mix objects.
    const auto ov = Category("dec_ov_video_audio"), src = Category("audio_source_conf");
    // Positions 4 to 6 of one list are compared with 1 to 3 of the other, by address. The list
    // "dec_ov_audio" is different: it ends with pf_snd_downmixtype2, another object with the same
    // tag.
    EXPECT_EQ(std::vector<PresetField*>(ov->begin() + 4, ov->end()),
              std::vector<PresetField*>(src->begin() + 1, src->begin() + 4));
}

TEST(ConsoleRegistry, NamesMasksAndKeys)
{
    PFMan registry;
    // Names are matched with their case: "video" exists, "Video" does not.
    EXPECT_EQ(registry.createPFList("Video"), nullptr);
    // The cast makes this a look-up by name, as the function also takes a mask.
    EXPECT_EQ(registry.createPFList(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(registry.createPFList("nothing"), nullptr);
    // An empty mask gives null, not an empty list, so callers have to check before they use the
    // result.
    EXPECT_EQ(registry.createPFList(0), nullptr);
    EXPECT_EQ(registry.createPFList(0x40000), nullptr);  // a bit without a category

    // Bits ascending, each list in its order; fields of two selected categories come twice.
    std::unique_ptr<PFList> both(registry.createPFList(0x1 | 0x20));
    std::vector<std::string> want = Keys(Category("codec").get());
    const std::vector<std::string> video = Keys(Category("video").get());
    want.insert(want.end(), video.begin(), video.end());
    EXPECT_EQ(Keys(both.get()), want);
    // Both ways of writing the mask give 0x21, so a caller cannot choose the order of the
    // categories.
    std::unique_ptr<PFList> reversed(registry.createPFList(0x20 | 0x1));
    EXPECT_EQ(Keys(reversed.get()), want);

    EXPECT_EQ(PFMan::get_pf_by_name("Resolution"), &pf_reso);
    EXPECT_EQ(PFMan::get_pf_by_name("resolution"), nullptr);
    EXPECT_EQ(PFMan::get_pf_by_name("standby_delay"), nullptr);  // not in the lookup set
    // 22 names lead to 21 bits, so two names share one. "version" and "ver" show the same fields
    // in the list test.
    EXPECT_EQ(PFMan::PRESET_CAT_DICT.size(), 22u);
    EXPECT_EQ(PFMan::PRESET_CAT_BIT_ID.size(), 21u);
    EXPECT_EQ(catnameList.size(), 22u);

    // Every name leads to a key list, and every key of every list names a field.
    for (const PresetCatName& row : kPresetCatNames)
        EXPECT_EQ(PFMan::PRESET_CAT_BIT_ID.count(PFMan::PRESET_CAT_DICT.at(row.name)), 1u) << row.name;
    for (const PresetCatBit& row : kPresetCatBits) {
        std::unique_ptr<PFList> list(registry.createPFList(row.bit));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->size(), row.keys->size()) << std::hex << row.bit;
    }
    std::set<std::string> keys;
    for (const PresetField* f : pf_base_set)
        keys.insert(f->key);
    // As many keys as fields means that no key comes twice, which a look-up by key depends on. A
    // field added to the set changes both numbers.
    EXPECT_EQ(pf_base_set.size(), 129u);
    EXPECT_EQ(keys.size(), 129u);
}

TEST(ConsoleRegistry, SetUpCompletesTheTableOnce)
{
    // Another test in the same program may have built a registry earlier. The checks therefore
    // look at the finished table and not at a change made here.
    PFMan first;
    EXPECT_TRUE(pf_lut_1d.escape_value && pf_lut_1d.unescape_result && pf_lut_1d.accept_empty);
    EXPECT_TRUE(pf_lut_3d.escape_value && pf_lut_3d.accept_empty);
    EXPECT_FALSE(pf_crypt_key.escape_value);
    EXPECT_TRUE(pf_meta_tit.accept_empty && pf_meta_kit_ro.accept_empty && pf_cdimon_ip.accept_empty);
    EXPECT_FALSE(pf_bitrate.accept_empty);
    EXPECT_TRUE(pf_dummy_str.static_value && pf_dummy_str.read_only);
    // Resolution is translated on its way out: 0 in the control is sent as 3, and the preset tests
    // show 3 sent as 0.
    EXPECT_EQ(pf_reso.setCmd(0), "set::resolution::3");
    // A description starts with the unit, followed by "; " and the text. With a unit alone there
    // is no separator, as in "sec".
    EXPECT_EQ(pf_rlmx_cwnd.description, "packets; Maximum packets in flight for all interfaces");
    EXPECT_EQ(pf_rlmx_sndto.description, "ms; How long interface is to wait before switching to ping/echo mode");
    EXPECT_EQ(pf_p2p_timeout.description, "sec");
    EXPECT_EQ(pf_p2p_lifetime.description, "hour");
    EXPECT_EQ(pf_packet_size.description, "");

    // A later registry does not insert the maps again nor repeat the set-up.
    pf_rlmx_cwnd.description = "changed by a page";
    const size_t names = catnameList.size();
    PFMan second;
    EXPECT_EQ(pf_rlmx_cwnd.description, "changed by a page");
    EXPECT_EQ(catnameList.size(), names);
    // Called directly, add_desc() writes again even though the set-up is done. The unit appears
    // once and not twice, and the global field has its proper text back for later tests.
    PFMan::add_desc();
    EXPECT_EQ(pf_rlmx_cwnd.description, "packets; Maximum packets in flight for all interfaces");
}

TEST(ConsoleRegistry, SharedTagsStaySeparateObjects)
{
    // The object is built for its effect on the global field table and is not used by name.
    PFMan registry;
    const struct {
        const char* tag;
        std::vector<PresetField*> fields;
    } cases[] = {
        {"port", {&pf_port, &pf_dec_port, &pf_orvel_port}},
        {"packetsize", {&pf_packet_size, &inf_pkt_size}},
        {"UseMPUDP", {&pf_rlmx_use, &inf_is_rlmx}},
        {"INFO::IP", {&inf_decoder_myip1, &pf_orvel_decip}},
        {"INFO::BUFFER", {&inf_buffer, &pf_orvel_buffer}},
        {"INFO::VERSION", {&inf_enc_ver, &pf_space}},
        {"DolbyTunneling", {&pf_dolby_vs_output, &pf_orvel_dolby_vsout}},
        {"DownmixType", {&pf_snd_downmixtype, &pf_snd_downmixtype2}},
    };
    for (const auto& c : cases) {
        // A set of addresses drops repeats, so it would come out shorter if two of the names meant
        // the same object.
        std::set<PresetField*> distinct(c.fields.begin(), c.fields.end());
        EXPECT_EQ(distinct.size(), c.fields.size()) << c.tag;
        for (PresetField* f : c.fields)
            EXPECT_EQ(f->tag, c.tag) << f->key;
    }
    // Each object writes its own way.
    EXPECT_EQ(pf_port.setCmd(3000000), "set::port::2000000");
    EXPECT_EQ(pf_dec_port.setCmd(3000000), "set::port::3000000");
    // An empty string means there is no command to send for this field.
    EXPECT_EQ(pf_orvel_port.setCmd("1"), "");
    EXPECT_EQ(pf_snd_downmixtype2.setCmd(2), "set::DownmixType::1");
    // Here the key is shared and the tags differ. Since keys are unique in pf_base_set, at most
    // one of these two can be in it.
    EXPECT_EQ(pf_sdi_output.key, pf_sdi_out_bits.key);
    EXPECT_NE(pf_sdi_output.tag, pf_sdi_out_bits.tag);
    // Defaults that are the value of an "OFF" or "Auto" entry.
    for (PresetField_SUB_INT* f : {&pf_force_rangeinput, &pf_force_oetf, &pf_sp_capturerange})
        EXPECT_EQ(f->val2ord(f->ivalue, -1), 0) << f->key;
}

}  // namespace
