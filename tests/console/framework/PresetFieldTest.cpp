// The field classes' conversions between control values, command texts and answers, with the
// cases of each kind in one table, and the converters the registry installs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/FieldConverters.h"
#include "framework/FieldTable.h"
#include "framework/PFMan.h"
#include "framework/PresetField.h"

namespace {

using Cmds = std::vector<std::string>;

class ConsoleFields : public ::testing::Test {
protected:
    // The registry object ends with this statement, yet the tests below rely on what its
    // construction installed in the global pf_ and inf_ fields. Without it, cases such as
    // pf_reso's swapped codes would have no converter behind them.
    void SetUp() override { PFMan registry; }
};

// Cleaning replaces characters one for one and drops none here, so the eight signs after "amp"
// become eight underscores. LF and TAB turn into blanks, and blanks at either end stay because
// sending does not trim. In the LUT row ':' becomes %3A and '%' becomes %25; a second escaping
// would turn %3A into %253A.
TEST_F(ConsoleFields, TextValuesAreCleanedBeforeTheyAreSent)
{
    PresetField text("k", "Text", "Meta_Slug", "");
    PresetField_RO ro("r", "RO", "rotag", "x");
    const struct {
        PresetField* field;
        const char* value;
        const char* sent;
    } cases[] = {
        {&text, "title\n", "set::Meta_Slug::title "},
        {&text, "a:b;c", "set::Meta_Slug::a_b_c"},
        {&text, "cr\rquote\"", "set::Meta_Slug::cr_quote_"},
        {&text, "tab\tamp&'\\*?<>|", "set::Meta_Slug::tab amp________"},
        {&text, "  kept blanks  ", "set::Meta_Slug::  kept blanks  "},
        {&text, "50%", "set::Meta_Slug::50%"},
        // The LUT paths are escaped, not cleaned, and escaped once.
        {&pf_lut_3d1, "/Volumes/A:B/50%.cube", "set::LUT_3d1_file::/Volumes/A%3AB/50%25.cube"},
        {&pf_lut_3d1, "semi;colon", "set::LUT_3d1_file::semi;colon"},
        {&ro, "anything", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field->setCmd(c.value), c.sent) << c.value;
        // A read-only field must give an empty list, not a list holding one empty string, so a
        // caller that sends each entry has nothing to send.
        const Cmds list = c.field->setCmds(c.value);
        if (*c.sent)
            EXPECT_EQ(list, Cmds{c.sent}) << c.value;
        else
            EXPECT_TRUE(list.empty()) << c.value;
    }
    // Another replacement character, and the replacement order: LF and TAB always a blank.
    text.replace_char = '#';
    // The replacement character belongs to the field object, so changing it on this local one
    // leaves the global fields as they were.
    EXPECT_EQ(text.setCmd("a:b\nc"), "set::Meta_Slug::a#b c");
    // With true as the last argument the ends are trimmed after the replacements: the colon has
    // already become '-' and stays, while the blanks made from TAB and LF behind it go. In the
    // next case each CR has become '-', which shields the blanks inside from trimming.
    EXPECT_EQ(PresetField::_kill_illigal_char("\a x:\t\n", '-', true), "x-");
    EXPECT_EQ(PresetField::_kill_illigal_char("\r x \r", '-', true), "- x -");  // CR is not trimmed
}

// Sending forces a number into the field's limits instead of falling back to the default: 0
// becomes 1 and 30000 becomes 20000 in the range 1 to 20000. The pass level is a percentage sent
// as a fraction with four decimals, so 25 gives 0.2500 and 150 is held at 1.0000. pf_reso swaps 0
// and 3 and needs three entries in order, with the pause between the two settings; 203 is sent as
// resolution 0 with downconvert 1.
TEST_F(ConsoleFields, IntegerValuesByKind)
{
    PresetField_INT_RANGE range("r", "Range", "rng", 200, 1, 20000);
    PresetField_ZERO_ONE zeroOne("z", "ZeroOne", "zo", 0);
    PresetField_INT_RO intRo("i", "IntRO", "iro", 3);
    const std::vector<int> values = {0, 1, 2, 5};
    PresetField_SUB_INT choice("c", "Choice", "ch", 1, values, {"a", "b", "c", "d"});
    const struct {
        PresetField* field;
        int value;
        Cmds sent;
    } cases[] = {
        {&range, 0, {"set::rng::1"}},
        {&range, 30000, {"set::rng::20000"}},
        {&range, 512, {"set::rng::512"}},
        {&zeroOne, 5, {"set::zo::1"}},
        {&zeroOne, -3, {"set::zo::0"}},
        {&pf_autojitter, 1, {"set::network::autojitter::ON"}},
        {&pf_autojitter, 0, {"set::network::autojitter::OFF"}},
        {&pf_autojitter, 7, {"set::network::autojitter::ON"}},
        // A choice value outside the list is sent as it is; only the control limits the choice.
        {&choice, 4, {"set::ch::4"}},
        {&pf_colorSpace, 65535, {"set::nativecolorspace::65535"}},
        {&pf_cdimon_color_sp, -2, {"set::VideoMonitorSpace::-2"}},
        {&pf_audio_channels, 6, {"set::channels::6"}},
        {&pf_snd_passlevel, 25, {"set::AudioPassLevel::0.2500"}},
        {&pf_snd_passlevel, 50, {"set::AudioPassLevel::0.5000"}},
        {&pf_snd_passlevel, 150, {"set::AudioPassLevel::1.0000"}},
        {&intRo, 9, {}},
        {&inf_isstream, 1, {}},
        {&pf_reso, 0, {"set::resolution::3", "msleep:50", "set::downconvert::0"}},
        {&pf_reso, 203, {"set::resolution::0", "msleep:50", "set::downconvert::1"}},
        {&pf_reso, 5, {"set::resolution::5", "msleep:50", "set::downconvert::0"}},
        {&pf_standby_delay, 1, {"set::action::5303"}},
        {&pf_standby_delay, 7, {"set::action::5303"}},
        {&pf_standby_delay, 10, {"set::action::5306"}},
        {&pf_standby_delay, 60, {"set::action::5311"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field->setCmds(c.value), c.sent) << c.field->key << " " << c.value;
        // setCmd gives just the first entry of setCmds, or an empty text if there is none. For
        // pf_reso that is the resolution alone, so code that must also set downconvert has to use
        // the list.
        EXPECT_EQ(c.field->setCmd(c.value), c.sent.empty() ? std::string() : c.sent[0]) << c.field->key << " " << c.value;
    }
}

// Reading is stricter than sending: an answer beyond the limits gives the default, so "0" reads as
// 200 here although a control value of 0 is sent as 1. Leading blanks, a plus sign and trailing
// letters are accepted in numbers, but the on/off field compares the whole text, so "on" and " 1"
// both mean 0. pf_reso undoes its swap, turning the service's 3 back into 0.
TEST_F(ConsoleFields, AnswersBecomeControlValues)
{
    PresetField_INT_RANGE range("r", "Range", "rng", 200, 1, 20000);
    const std::vector<int> values = {0, 1, 2, 5};
    PresetField_SUB_INT choice("c", "Choice", "ch", 1, values);
    PresetField_INT plain("p", "Plain", "pl", 7);
    const struct {
        PresetField* field;
        const char* answer;
        int value;
    } cases[] = {
        {&range, "12abc", 12},
        {&range, " +15", 15},
        {&range, "abc", 200},
        {&range, "0", 200},  // outside the limits: the default
        {&range, "99999999999", 200},
        {&choice, "5", 5},
        {&choice, "4", 1},
        {&choice, "unknown", 1},
        {&plain, "-3", -3},
        {&plain, "unsupported", 7},
        {&pf_autojitter, "ON", 1},
        {&pf_autojitter, "1", 1},
        {&pf_autojitter, "OFF", 0},
        {&pf_autojitter, "0", 0},
        {&pf_autojitter, "on", 0},
        {&pf_autojitter, " 1", 0},
        {&pf_snd_passlevel, "0.333", 33},
        {&pf_snd_passlevel, "1.5", 100},
        {&pf_snd_passlevel, "-1", 0},
        {&pf_snd_passlevel, "x", 0},
        {&pf_reso, "3", 0},
        {&pf_reso, "0", 3},
        {&pf_reso, "5", 5},
        {&pf_reso, "203", 203},
        {&pf_reso, "x", 0},
        {&pf_standby_delay, "15", 15},
        {&pf_standby_delay, "x", 1},
        {&pf_dwcvthd, "7", 7},  // no 0..1 check
        {&pf_dwcvthd, "none", 0},
    };
    // The second argument selects what a failed parse returns; 0 leaves that to the field, which
    // is why unreadable answers end in each field's own fallback.
    for (const auto& c : cases)
        EXPECT_EQ(c.field->parseGetInt(c.answer, 0), c.value) << c.field->key << " \"" << c.answer << "\"";
}

// The values 0, 1, 2, 5 leave a gap so that position and value differ: position 3 holds 5. A
// failed lookup returns the -1 passed in, which cannot be mistaken for a position.
TEST_F(ConsoleFields, ChoicePositionsAndErrorModes)
{
    const std::vector<int> values = {0, 1, 2, 5};
    PresetField_SUB_INT choice("c", "Choice", "ch", 1, values);
    EXPECT_EQ(choice.ord2val(3, -1), 5);
    EXPECT_EQ(choice.ord2val(4, -1), -1);
    EXPECT_EQ(choice.ord2val(-1, -1), -1);
    EXPECT_EQ(choice.val2ord(5, -1), 3);
    EXPECT_EQ(choice.val2ord(4, -1), -1);
    EXPECT_EQ(choice._not_used__parseGetInt("2", 0), 2);
    // The answer is taken as a value, not a position: 3 is not in the list and gives the default
    // 1, whereas position 3 would have given 5.
    EXPECT_EQ(choice._not_used__parseGetInt("3", 0), 1);
    // A field without a choice list has no positions to translate, so both directions hand the
    // number through, even one as high as 9.
    PresetField plain("p", "P", "t", "v");
    EXPECT_EQ(plain.ord2val(9, -1), 9);
    EXPECT_EQ(plain.val2ord(9, -1), 9);

    PresetField_INT n("n", "N", "t", 42);
    // Modes 0 and 2 give the default 42, while -5 comes back as the result itself. Once error_mode
    // is 9, mode 0 yields 9 instead of the default, and parseGetInt follows the same rule.
    EXPECT_EQ(n.return_on_err_int(0), 42);
    EXPECT_EQ(n.return_on_err_int(2), 42);
    EXPECT_EQ(n.return_on_err_int(-5), -5);
    n.error_mode = 9;
    EXPECT_EQ(n.return_on_err_int(0), 9);
    EXPECT_EQ(n.parseGetInt("x", 0), 9);
    // Called directly with no field, the converters report unreadable text as -1; pf_reso itself
    // answers 0 for the same "x".
    EXPECT_EQ(_parse_reso_("x", nullptr, 0), -1);
    EXPECT_EQ(_parse_dwcvthd_("", nullptr, 0), -1);
}

TEST_F(ConsoleFields, ConstructorsSetKindAndFlags)
{
    PresetField_SPACE space("s", "S", "t", std::string(300, 'x').c_str());
    // Both constructors cut an overlong default of 300 characters, but at different lengths: 254
    // for the spacer and 255 for a text field.
    EXPECT_EQ(space.value.size(), 254u);
    EXPECT_TRUE(space.read_only && space.hidden && space.accept_empty);
    PresetField text("t", "T", "t", std::string(300, 'y').c_str());
    EXPECT_EQ(text.value.size(), 255u);
    // The kind alone does not tell whether a field can be written: pf_fec and pf_ipmode_ro share
    // PFK_SUB_INT and differ in read_only. An on/off field counts as an integer type although its
    // commands carry ON and OFF.
    const struct {
        PresetField* field;
        int kind;
        bool inttype, readOnly, isStatic;
    } cases[] = {
        {&pf_bitrate, PFK_STR, false, false, false},
        {&inf_enc_ver, PFK_STR, false, true, false},
        {&pf_keyframe, PFK_INT, true, false, false},
        {&inf_abnstatus, PFK_INT, true, true, false},
        {&pf_p2p_lifetime, PFK_INT, true, false, true},
        {&pf_fec, PFK_SUB_INT, true, false, false},
        {&pf_ipmode_ro, PFK_SUB_INT, true, true, false},
        {&pf_port, PFK_INT_RANGE, true, false, false},
        {&pf_stuffing, PFK_ZERO_ONE, true, false, false},
        {&inf_is_rlmx, PFK_ZERO_ONE, true, true, false},
        {&pf_autojitter, PFK_ONOFF, true, false, false},
        {&pf_snd_passlevel, PFK_INT_RANGE, true, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.field->kind, c.kind) << c.field->key;
        EXPECT_EQ(c.field->is_inttype(), c.inttype) << c.field->key;
        EXPECT_EQ(c.field->read_only, c.readOnly) << c.field->key;
        EXPECT_EQ(c.field->static_value, c.isStatic) << c.field->key;
    }
    // The query code 4036 is separate from the codes this field sends, such as 5303 for the value
    // 1, so neither can be derived from the other.
    EXPECT_EQ(pf_standby_delay.getCmd(), "get::action::4036");
    EXPECT_EQ(pf_autojitter.getCmd(), "get::network::autojitter");
    // A null array gives an empty list whatever the count says. Otherwise the count decides the
    // length, so "c" is left out below.
    EXPECT_EQ(ss2strl(nullptr, 3), std::vector<std::string>{});
    const char* const texts[] = {"a", "b", "c"};
    EXPECT_EQ(ss2strl(texts, 2), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
