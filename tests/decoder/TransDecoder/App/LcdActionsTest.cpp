// The front-panel value texts and actions, and the menu operations.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Profile.h"
#include "Common/StrUtils.h"
#include "TransDecoder/App/LcdActions.h"
#include "TransDecoder/Base/AppControl.h"
#include "TransDecoder/Base/Params.h"
#include "TransDecoder/Receive/ReceiveStream.h"
#include "TransDecoder/Receive/RecvStack.h"
#include "support/TestUtil.h"

namespace {

// Each test gets its own profile directory, and the globals that actions and texts share are reset
// around it, because they outlive a test and would make results depend on the order of the tests.
class LcdActions : public testing::Test {
protected:
    void SetUp() override
    {
        ProfileInit(nullptr, dir.file("decoder.xml").c_str(), REG_NAME, false);
        ForceResolution = 0, ForceFps = 0, ForceLaced = -1, SdiAudChannels = 6, InvertFields = 0;
        StreamFmt = VideoFmt();
        DecInitLCD();
    }
    void TearDown() override
    {
        // StaticAddressRunsTheToolWithoutAShell ends with a restart still requested, while
        // PanelEntryNeedsAPanel expects EmergencyExit to be 0.
        ClearRestartRequest();
        {
            // MetadataTextsAreBounded fills Stream, so it goes back to the no-stream state (id -1)
            // in which the metadata texts read "N/A". Stream is changed under RecvCS here and
            // there.
            PosixLock lock(RecvCS);
            Stream.meta = SMetaTags();
            Stream.settingsKnown = false;
            Stream.streamId = -1;
        }
        ProfileClose();
    }
    // The result is copied into a string before the local buffer goes out of scope. Its 1024 bytes
    // set the 1023-character limit that MetadataTextsAreBounded checks.
    static std::string Text(int id)
    {
        char buffer[1024];
        return Decoder_LCD_GetAction_String(id, buffer, sizeof buffer);
    }
    testutil::TempDir dir;
};

TEST_F(LcdActions, RateTexts)
{
    // Rates are frames per second times 1000, shown with at most two decimals and no trailing
    // zeros: 23976 is 23.976 and rounds to 23.98, while 25000 gives plain 25.
    struct {
        int rate;
        const char* text;
    } rows[] = {{29970, "29.97 fps"}, {25000, "25 fps"}, {23976, "23.98 fps"}, {59940, "59.94 fps"},
                {60000, "60 fps"},    {0, "0 fps"}};
    for (const auto& r : rows) {
        StreamFmt.rate = r.rate;
        EXPECT_EQ(Text(7), r.text) << r.rate;
    }
}

TEST_F(LcdActions, ForcedOutputTexts)
{
    // A forced size is width times 10000 plus height: 19201080 is 1920 and 1080, and 10000500 has
    // no name of its own, so it reads 1000x500. The rate's letter comes from laced: 0 gives p, 1
    // gives i, -1 gives A. In the joined text an AUTO half is left out unless both are AUTO.
    struct {
        int resolution, fps, laced;
        const char* size;  // 8001
        const char* rate;  // 8002
        const char* both;  // 4011
    } rows[] = {
        {0, 0, -1, "AUTO", "AUTO", "AUTO"},
        {0, 59940, 0, "AUTO", "p59.94", "p59.94"},
        {0, 25000, 1, "AUTO", "i25", "i25"},
        {0, 23976, -1, "AUTO", "A23.98", "A23.98"},
        {19201080, 0, -1, "HD1080", "AUTO", "HD1080"},
        {7200576, 50000, 0, "SDPAL", "p50", "SDPALp50"},
        {7200480, 29970, 1, "SDNTSC", "i29.97", "SDNTSCi29.97"},
        {10000500, 0, -1, "1000x500", "AUTO", "1000x500"},
    };
    for (const auto& r : rows) {
        ForceResolution = r.resolution, ForceFps = r.fps, ForceLaced = r.laced;
        EXPECT_EQ(Text(8001), r.size) << r.resolution;
        EXPECT_EQ(Text(8002), r.rate) << r.fps;
        EXPECT_EQ(Text(4011), r.both) << r.resolution << " " << r.fps;
    }
    EXPECT_EQ(Text(1024), "");  // an identifier without text
}

TEST_F(LcdActions, CyclesAndToggles)
{
    // action, profile key, default, sequence of stored values it steps through
    struct {
        int id;
        const char* key;
        int start;
        // The lists run past the end of each cycle to prove the wrap: videooutbits starts at 12
        // and goes to 8, 10, 12 and 8 again.
        std::vector<int> steps;
    } rows[] = {
        {4050, "SdiAudChannels", 6, {8, 6, 8}},
        {8007, "videooutbits", 12, {8, 10, 12, 8}},
        {4006, "InvertFields", 0, {1, 2, 0}},
        {4049, "EnableVANC", 0, {1, 2, 0}},
        {8003, "UsePSF", 0, {1, 0}},
    };
    for (const auto& r : rows) {
        DefSection->SetInt(r.key, r.start);
        // The channel count lives in a global as well as in the profile, so both must start at 6
        // for the 4050 row; other rows leave it alone.
        SdiAudChannels = r.id == 4050 ? r.start : SdiAudChannels;
        for (int want : r.steps) {
            EXPECT_EQ(Decoder_LCD_PerfomAction(r.id), 0);
            // The fallback -99 is in no list, so a missing key fails the check.
            EXPECT_EQ(DefSection->GetInt(r.key, -99), want) << r.id;
            EXPECT_EQ(EmergencyExit.load(), kAppRestart) << r.id;
            // Cleared after every step, so that the next check proves that step raised the request
            // itself.
            ClearRestartRequest();
        }
    }
    EXPECT_EQ(Text(4050), "8");
}

TEST_F(LcdActions, RatesAndSizesStored)
{
    // Here -1, -1 and -2 mean the action left that key untouched: 8024 stores only a size, 8051
    // only a rate and its scan, 5502 all three.
    struct {
        int id, resolution, fps, laced;
    } rows[] = {{8024, 19201080, -1, -2}, {8020, 0, -1, -2},          {8051, -1, 23976, 0},
                {8056, -1, 29970, 1},     {5507, -1, 29970, 1},       {5508, -1, 25000, 1},
                {5502, 12800720, 59940, 0}, {8063, -1, 60000, 0}};
    for (const auto& r : rows) {
        DefSection->SetInt("ForceResolution", -1);
        DefSection->SetInt("ForceFPS", -1);
        // The untouched mark is -2 because -1 is a real setting for ForceLaced.
        DefSection->SetInt("ForceLaced", -2);
        Decoder_LCD_PerfomAction(r.id);
        EXPECT_EQ(DefSection->GetInt("ForceResolution", 0), r.resolution) << r.id;
        EXPECT_EQ(DefSection->GetInt("ForceFPS", 0), r.fps) << r.id;
        EXPECT_EQ(DefSection->GetInt("ForceLaced", 0), r.laced) << r.id;
        ClearRestartRequest();
    }
}

TEST_F(LcdActions, MetadataTextsAreBounded)
{
    EXPECT_EQ(Text(4200), "N/A");  // no stream
    EXPECT_EQ(Text(5201), "N/A");
    {
        PosixLock lock(RecvCS);
        Stream.streamId = 3;
        Stream.settingsKnown = true;
        for (int i = 0; i < META_FIELDS; ++i) {
            // Each field is filled with its own letter up to the terminator, so a text shows which
            // field it came from: 5202 gives b, the second, and 5210 gives j, the tenth.
            memset(Stream.meta.text[i], 'a' + i, META_TEXT - 1);
            Stream.meta.text[i][META_TEXT - 1] = 0;
        }
    }
    // Ten texts of 255 characters do not fit 1024 bytes: the join is cut at the buffer.
    char small[300];
    const std::string joined = Decoder_LCD_GetAction_String(4200, small, sizeof small);
    // 299 characters remain beside the terminator: 255 from the first field, one space and 43
    // more.
    EXPECT_EQ(joined.size(), sizeof small - 1);
    EXPECT_EQ(joined.substr(0, 256), std::string(255, 'a') + " ");
    EXPECT_EQ(Text(4200).size(), 1023u);
    EXPECT_EQ(Text(5210), std::string(255, 'j'));
    const std::string own = Decoder_LCD_GetAction_String(5202, nullptr, 0);  // its own buffer
    EXPECT_EQ(own, std::string(255, 'b'));
}

TEST_F(LcdActions, MenuDeleteSub)
{
    // The entry with a null name ends the table; the delete call gets no length, and it moves this
    // entry up with the rest.
    LcdMenuItem menu[] = {{"A", nullptr, 1, nullptr}, {"B", nullptr, 2, nullptr},
                          {"C", nullptr, 2, nullptr}, {nullptr, nullptr, 0, nullptr}};
    EXPECT_EQ(LCD_MenuDeleteSub(menu, 2), 1);
    EXPECT_STREQ(menu[1].name, "C");  // the first with the identifier went, the rest moved up
    EXPECT_EQ(menu[2].name, nullptr);
    EXPECT_EQ(LCD_MenuDeleteSub(menu, 9), 0);
    EXPECT_EQ(LCD_MenuDeleteSub(nullptr, 1), 0);
}

TEST_F(LcdActions, PanelEntryNeedsAPanel)
{
    uint32_t address = 7;
    int number = 1234;
    EXPECT_FALSE(LCD_InputIPAddress(&address, nullptr));
    EXPECT_FALSE(LCD_InputInteger(&number, "ENTER PORT:", 1000, 9999, 0));
    EXPECT_EQ(address, 7u);
    EXPECT_EQ(number, 1234);
    DefSection->SetInt("TargetPort", 1770);
    // The port action goes through the same rule: without an entry it neither stores a value nor
    // requests a restart.
    Decoder_LCD_PerfomAction(7009);  // nothing entered: nothing changes
    EXPECT_EQ(EmergencyExit.load(), 0);
    EXPECT_EQ(DefSection->GetInt("TargetPort", 0), 1770);
}

// The network tool runs from its path setting with an argument vector: a hostile adapter name
// stays one argument and no shell sees it.
TEST_F(LcdActions, StaticAddressRunsTheToolWithoutAShell)
{
    const std::string tool = dir.file("tool.sh");
    const std::string out = dir.file("args.txt");
    // Brackets around each argument make an empty one visible as [] and keep one with spaces
    // distinct from two. The exit status 3 shows that the restart is requested even when the tool
    // reports failure.
    testutil::WriteFile(tool, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + out + "'\nexit 3\n");
    chmod(tool.c_str(), 0755);
    DefSection->SetStr(kNetToolKey, tool.c_str());
    // Addresses hold their first octet in the top byte: 0xC0A80105 is 192.168.1.5. A zero gateway
    // reaches the tool as an empty argument, not as 0.0.0.0.
    ip_lcd = 0xC0A80105, ms_lcd = 0xFFFFFF00, gw_lcd = 0;
    sstrcpy(pCA_lcd, "en0; touch pwned");
    Decoder_LCD_PerfomAction(7005);
    // The file is read straight after the action, so this also relies on the action waiting for
    // the tool to finish.
    EXPECT_EQ(testutil::ReadFile(out), "[configNetDevice]\n[en0; touch pwned]\n[192.168.1.5]\n[255.255.255.0]\n[]\n");
    EXPECT_EQ(EmergencyExit.load(), kAppRestart);
    // SetUp does not reset these globals, so the test clears them itself.
    ip_lcd = ms_lcd = 0;
    pCA_lcd[0] = 0;
}

}  // namespace
