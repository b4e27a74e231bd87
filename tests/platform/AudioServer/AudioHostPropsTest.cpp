// The host program loads the plug-in bundle as the audio server does and dumps every object and
// property: the dump must be exactly the device's tables, and the box's acquired flag must survive
// from one load to the next through the host's storage.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "HostRun.h"

namespace {

// "obj/sel/scope/elem" -> what follows the address in the dump's line.
using Table = std::map<std::string, std::string>;

// Builds the end of a dump line for a property that can be read without a qualifier. The value is
// pasted in as raw JSON, so a string or four-character code must go through Text first.
// Value(false, 4, "0") gives "settable":false,"status":"ok","size":4,"value":0, without the
// closing brace, which Dumped cuts off too.
std::string Value(bool settable, int size, const std::string& value)
{
    return std::string("\"settable\":") + (settable ? "true" : "false") + ",\"status\":\"ok\",\"size\":" +
           std::to_string(size) + ",\"value\":" + value;
}
// Properties that need a qualifier are listed without status, size or value, since there is no
// single answer to print.
const std::string kQualified = "\"settable\":false,\"qualified\":true";
// Adds quotes but escapes nothing, so the text must hold no quote or backslash.
std::string Text(const std::string& s) { return "\"" + s + "\""; }

// The sizes hang together: 16 channels of 32 bits are 64 bytes a frame, and with one frame per
// packet also 64 bytes a packet. A change of channels or bits must change both byte counts.
const std::string kFormat =
    "{\"rate\":48000,\"format\":\"lpcm\",\"flags\":12,\"bytesPerPacket\":64,\"framesPerPacket\":1,"
    "\"bytesPerFrame\":64,\"channels\":16,\"bits\":32}";

// Channel i carries label i, from 1 to 16, with no position. The comma goes before each entry but
// the first, so the list stays valid JSON.
std::string Layout()
{
    std::string s = "{\"tag\":0,\"bitmap\":0,\"descriptions\":[";
    for (int i = 1; i <= 16; ++i)
        s += std::string(i > 1 ? "," : "") + "{\"label\":" + std::to_string(i) + ",\"flags\":0,\"coordinates\":[0,0,0]}";
    return s + "]}";
}

// The tables of the plug-in's objects on a fresh load (box acquired).
Table Expected(const std::string& bundle)
{
    Table t;
    // The key has the form Dumped builds, so add(3, "lchn", ..., "outp", 2) lands at
    // "3/lchn/outp/2". Adding the same address again silently replaces the earlier entry.
    auto add = [&t](int obj, const char* sel, const std::string& rest, const char* scope = "glob", int elem = 0) {
        t[std::to_string(obj) + "/" + sel + "/" + scope + "/" + std::to_string(elem)] = rest;
    };
    // plug-in
    add(1, "bcls", Value(false, 4, Text("aobj")));
    add(1, "clas", Value(false, 4, Text("aplg")));
    add(1, "stdv", Value(false, 4, "0"));
    add(1, "lmak", Value(false, 8, Text("ManufacturerName")));
    // Lists the box and the device. With the box released the device drops out and this becomes
    // [2], as the test of the acquired flag checks.
    add(1, "ownd", Value(false, 8, "[2,3]"));
    // The 12 bytes are three four-byte codes: the selector, the type of its data and the type of
    // its qualifier.
    add(1, "cust", Value(false, 12, "[{\"selector\":\"PCst\",\"data\":\"cfst\",\"qualifier\":\"plst\"}]"));
    add(1, "box#", Value(false, 4, "[2]"));
    add(1, "uidb", kQualified);
    add(1, "dev#", Value(false, 4, "[3]"));
    add(1, "uidd", kQualified);
    add(1, "rsrc", Value(false, 8, Text("")));
    // Written out because kQualified says not settable, and this property can be set.
    add(1, "PCst", "\"settable\":true,\"qualified\":true");
    // box
    add(2, "bcls", Value(false, 4, Text("aobj")));
    add(2, "clas", Value(false, 4, Text("abox")));
    add(2, "stdv", Value(false, 4, "1"));
    add(2, "lnam", Value(true, 8, Text("VOAD Box")));
    add(2, "lmod", Value(false, 8, Text("Voltane Model")));
    add(2, "lmak", Value(false, 8, Text("ManufacturerName")));
    add(2, "ownd", Value(false, 0, "[]"));
    add(2, "iden", Value(true, 4, "0"));
    add(2, "snum", Value(false, 8, Text("00000001")));
    add(2, "fwvn", Value(false, 8, Text("1.0")));
    add(2, "buid", Value(false, 8, Text("VoltaneAudioBox_UID")));
    add(2, "tran", Value(false, 4, Text("virt")));
    add(2, "bhau", Value(false, 4, "1"));
    for (const char* sel : {"bhvi", "bhmi", "bpro", "bxof"})
        add(2, sel, Value(false, 4, "0"));
    // A fresh host has an empty storage folder, so the box starts acquired; the device's objects 3
    // to 9 depend on this flag.
    add(2, "bxon", Value(true, 4, "1"));
    add(2, "bdv#", Value(false, 4, "[3]"));
    // device: most properties in every scope, some in input and output scope only
    for (const char* scope : {"glob", "inpt", "outp"}) {
        // Properties in the block below are expected in the input and output scopes alone; one
        // that turned up in the global scope would be reported as not in the tables.
        const bool io = std::string(scope) != "glob";
        add(3, "bcls", Value(false, 4, Text("aobj")), scope);
        add(3, "clas", Value(false, 4, Text("adev")), scope);
        add(3, "stdv", Value(false, 4, "1"), scope);
        add(3, "lnam", Value(false, 8, Text("DeviceName")), scope);
        add(3, "lmak", Value(false, 8, Text("ManufacturerName")), scope);
        // The trailing blank belongs to the four-character selector and must stay in the key.
        add(3, "uid ", Value(false, 8, Text("VoltaneAudioDevice_UID")), scope);
        add(3, "muid", Value(false, 8, Text("VoltaneAudioDevice_ModelUID")), scope);
        add(3, "tran", Value(false, 4, Text("virt")), scope);
        add(3, "akin", Value(false, 4, "[3]"), scope);
        add(3, "clkd", Value(false, 4, "0"), scope);
        add(3, "livn", Value(false, 4, "1"), scope);
        add(3, "goin", Value(false, 4, "0"), scope);
        add(3, "hidn", Value(false, 4, "0"), scope);
        if (io) {
            add(3, "dflt", Value(false, 4, "1"), scope);
            add(3, "sflt", Value(false, 4, "1"), scope);
            add(3, "ltnc", Value(false, 4, "0"), scope);
            add(3, "saft", Value(false, 4, "0"), scope);
            add(3, "dch2", Value(false, 8, "[1,2]"), scope);
            // A layout is 12 bytes of tag, bitmap and count, then 20 bytes for each of the 16
            // descriptions: 332 in total.
            add(3, "srnd", Value(false, 12 + 16 * 20, Layout()), scope);
        }
        // A std::string, so that the comparisons below look at the characters and not at pointers.
        const std::string s = scope;
        // Object lists take 4 bytes an entry, so the size follows the scope: both streams in the
        // global scope make 8, one stream makes 4.
        add(3, "stm#", s == "glob" ? Value(false, 8, "[4,7]") : s == "inpt" ? Value(false, 4, "[4]") : Value(false, 4, "[7]"),
            scope);
        add(3, "ownd",
            s == "glob" ? Value(false, 24, "[4,5,6,7,8,9]")
                        : s == "inpt" ? Value(false, 12, "[4,5,6]") : Value(false, 12, "[7,8,9]"),
            scope);
        // Unlike the streams and owned objects, the controls are not filtered by scope: the same
        // four are listed in each.
        add(3, "ctrl", Value(false, 16, "[5,6,8,9]"), scope);
        add(3, "nsrt", Value(true, 8, "48000"), scope);
        add(3, "nsr#", Value(false, 16, "[[48000,48000]]"), scope);
        add(3, "ring", Value(false, 4, "16384"), scope);
        // The address depends on where the bundle was built, which is why the bundle's path is a
        // parameter.
        add(3, "icon", Value(false, 8, Text("file://" + bundle + "/Contents/Resources/qm_128x128.icns")), scope);
        add(3, "lchn", Value(false, 8, Text("MasterElementName")), scope, 0);
        add(3, "lchn", Value(false, 8, Text("LeftElementName")), scope, 1);
        add(3, "lchn", Value(false, 8, Text("RightElementName")), scope, 2);
    }
    // streams, volumes, mutes
    for (int input = 1; input >= 0; --input) {
        // Input gives stream 4, volume 5 and mute 6; output gives 7, 8 and 9. The lists of ids in
        // the device's table rely on this numbering.
        const int stream = input ? 4 : 7, volume = stream + 1, mute = stream + 2;
        const std::string scope = input ? "inpt" : "outp";
        add(stream, "bcls", Value(false, 4, Text("aobj")));
        add(stream, "clas", Value(false, 4, Text("astr")));
        add(stream, "stdv", Value(false, 4, "3"));
        add(stream, "lnam", Value(false, 8, Text(input ? "InputStreamName" : "OutputStreamName")));
        add(stream, "ownd", Value(false, 0, "[]"));
        add(stream, "ltnc", Value(false, 4, "0"));
        add(stream, "sact", Value(true, 4, "1"));
        add(stream, "sdir", Value(false, 4, input ? "1" : "0"));
        add(stream, "term", Value(false, 4, Text(input ? "micr" : "spkr")));
        add(stream, "schn", Value(false, 4, "1"));
        add(stream, "pft ", Value(true, 40, kFormat));
        add(stream, "sfmt", Value(true, 40, kFormat));
        // One format of 40 bytes followed by two 8-byte rates makes the 56 bytes below.
        const std::string ranged = "[{\"format\":" + kFormat + ",\"min\":48000,\"max\":48000}]";
        add(stream, "pfta", Value(false, 56, ranged));
        add(stream, "sfma", Value(false, 56, ranged));

        add(volume, "bcls", Value(false, 4, Text("levl")));
        add(volume, "clas", Value(false, 4, Text("vlme")));
        add(volume, "stdv", Value(false, 4, "3"));
        add(volume, "cscp", Value(false, 4, Text(scope)));
        add(volume, "celm", Value(false, 4, "0"));
        // The scalar and decibel values describe the same level: the input starts at the bottom of
        // the range, 0 or -64 dB, the output at the top, 1 or 0 dB.
        add(volume, "lcsv", Value(true, 4, input ? "0" : "1"));
        add(volume, "lcdv", Value(true, 4, input ? "-64" : "0"));
        add(volume, "lcdr", Value(false, 16, "[[-64,0]]"));
        add(volume, "lcsd", kQualified);
        add(volume, "lcds", kQualified);

        add(mute, "bcls", Value(false, 4, Text("togl")));
        add(mute, "clas", Value(false, 4, Text("mute")));
        add(mute, "stdv", Value(false, 4, "3"));
        add(mute, "cscp", Value(false, 4, Text(scope)));
        add(mute, "celm", Value(false, 4, "0"));
        add(mute, "bcvl", Value(true, 4, "0"));
    }
    return t;
}

// The dump's property lines by address.
Table Dumped(const std::string& json)
{
    Table t;
    std::istringstream in(json);
    std::string line;
    while (std::getline(in, line)) {
        // Skips the list of objects, operation results and change notices; notices begin with
        // "obj" too but have no scope.
        if (line.rfind("{\"obj\":", 0) != 0 || line.find("\"scope\"") == std::string::npos)
            continue;
        // Takes the text from after the name, its two quotes and the colon up to the next comma,
        // and strips quotes from strings. That suits the four address fields, but would cut a list
        // or a text with a comma in it.
        auto field = [&line](const std::string& name) {
            size_t at = line.find("\"" + name + "\":") + name.size() + 3;
            size_t end = line.find(',', at);
            std::string v = line.substr(at, end - at);
            return v.front() == '"' ? v.substr(1, v.size() - 2) : v;
        };
        std::string key = field("obj") + "/" + field("sel") + "/" + field("scope") + "/" + field("elem");
        size_t rest = line.find("\"settable\"");
        // Drops the closing brace, and also the comma that follows it when another line comes
        // after, so that both kinds of line compare equal to the table.
        std::string value = line.substr(rest, line.size() - rest - (line.back() == ',' ? 2 : 1));
        // The map alone would hide a property dumped twice, as emplace keeps the first; the failed
        // insertion is what reveals it.
        EXPECT_TRUE(t.emplace(key, value).second) << "twice in the dump: " << key;
    }
    return t;
}

}  // namespace

TEST(AudioHostProps, DumpIsExactlyTheDeviceTables)
{
    hosttest::Host host;
    int status = -1;
    std::string json = host.Run("props", &status);
    ASSERT_EQ(status, 0) << json;
    int valid = -1;
    testutil::WriteFile(host.dir.file("dump.json"), json);
    // Dumped only searches lines for text and would accept broken JSON, so a real parser checks
    // the whole output first.
    testutil::RunTool("python3 -m json.tool '" + host.dir.file("dump.json") + "' >/dev/null 2>&1", &valid);
    EXPECT_EQ(valid, 0) << "the dump is JSON";
    EXPECT_NE(json.find("{\"objects\":[1,2,3,4,5,6,7,8,9]}"), std::string::npos) << json;

    // The host is started with this same bundle path, so the icon's address matches.
    Table want = Expected(VOAD_BUNDLE), got = Dumped(json);
    for (const auto& [key, value] : want) {
        auto it = got.find(key);
        if (it == got.end())
            ADD_FAILURE() << "missing from the dump: " << key;
        else
            EXPECT_EQ(it->second, value) << key;
    }
    // The loop above finds missing and differing properties; this one finds extra ones, and
    // together they make the match exact.
    for (const auto& [key, value] : got)
        EXPECT_TRUE(want.count(key)) << "not in the tables: " << key << " " << value;
}

TEST(AudioHostProps, BoxAcquiredFlagSurvivesTheNextLoad)
{
    hosttest::Host host;
    std::string first = host.Run("props --set 2/bxon=0 --wait-ms 300");
    EXPECT_NE(first.find("{\"op\":\"set\",\"obj\":2,\"sel\":\"bxon\",\"scope\":\"glob\",\"elem\":0,\"status\":\"ok\"}"),
              std::string::npos)
        << first;
    // Releasing the box changes three things that listeners must hear of: the flag, the box's
    // device list and the plug-in's device list.
    for (const char* notice : {"{\"obj\":2,\"sel\":\"bxon\"}", "{\"obj\":2,\"sel\":\"bdv#\"}", "{\"obj\":1,\"sel\":\"dev#\"}"})
        EXPECT_NE(first.find(notice), std::string::npos) << notice;
    // Compares the whole file, so an additional stored entry fails as well.
    EXPECT_EQ(testutil::ReadFile(host.storage), "b\tbox acquired\tfalse\n");

    std::string second = host.Run("props");  // a new load: the box comes back released
    EXPECT_NE(second.find("{\"objects\":[1,2]}"), std::string::npos) << second;
    // LineWith gives an empty string when no line matches, so a missing property fails here just
    // like a wrong value.
    EXPECT_NE(hosttest::LineWith(second, "{\"obj\":1,\"sel\":\"dev#\"").find("\"value\":[]"), std::string::npos);
    EXPECT_NE(hosttest::LineWith(second, "{\"obj\":1,\"sel\":\"ownd\"").find("\"value\":[2]"), std::string::npos);
    EXPECT_NE(hosttest::LineWith(second, "{\"obj\":2,\"sel\":\"bxon\"").find("\"value\":0"), std::string::npos);

    // Acquiring is stored as well: the separate load after it shows the device's objects again.
    host.Run("props --set 2/bxon=1");
    EXPECT_NE(host.Run("props").find("{\"objects\":[1,2,3,4,5,6,7,8,9]}"), std::string::npos);
}

TEST(AudioHostProps, GetsAndSetsAnswerAsThePlugInDoes)
{
    hosttest::Host host;
    // The uidd arguments are in single quotes because the command runs through a shell, where a
    // bare question mark is a wildcard.
    std::string json = host.Run("props --set 5/lcdv=-6 --get 5/lcsv --get 5/lcdv --set 3/nsrt=44100 "
                                "--get '1/uidd?VoltaneAudioDevice_UID' --get '1/uidd?Other' --get 3/nsrt#4 --get 11/clas");
    auto op = [&json](const std::string& start) { return hosttest::LineWith(json, "{\"op\":\"" + start); };
    // The scale is not linear: -6 dB lies 58/64 = 0.90625 of the way up from -64 to 0, and the
    // expected scalar is its square root, 0.95197.
    EXPECT_NE(op("get\",\"obj\":5,\"sel\":\"lcsv\"").find("\"value\":0.95197"), std::string::npos) << json;
    EXPECT_NE(op("get\",\"obj\":5,\"sel\":\"lcdv\"").find("\"value\":-6"), std::string::npos) << json;
    EXPECT_NE(op("set\",\"obj\":3,\"sel\":\"nsrt\"").find("\"status\":\"nope\""), std::string::npos) << json;
    // Both uidd results start with the same text and LineWith would return the first for either,
    // so they are told apart by their ends: 3 for the device's own UID.
    EXPECT_NE(json.find("\"sel\":\"uidd\",\"scope\":\"glob\",\"elem\":0,\"status\":\"ok\",\"size\":4,\"value\":3}"),
              std::string::npos);
    // An unknown UID is no error: the status is ok and the object is 0.
    EXPECT_NE(json.find("\"sel\":\"uidd\",\"scope\":\"glob\",\"elem\":0,\"status\":\"ok\",\"size\":4,\"value\":0}"),
              std::string::npos);
    // The rate takes 8 bytes and was asked for with 4, which must be refused rather than cut
    // short.
    EXPECT_NE(op("get\",\"obj\":3,\"sel\":\"nsrt\"").find("\"status\":\"!siz\""), std::string::npos) << json;
    EXPECT_NE(op("get\",\"obj\":11,\"sel\":\"clas\"").find("\"status\":\"!obj\""), std::string::npos) << json;
}
