// The service log watch over real files: the last 1000 lines first, then only new lines, a
// shrunken file read anew, the buffer limit, and the whole-file mode.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Settings.h"
#include "WatchSupport.h"
#include "framework/LogWatch.h"

namespace {

using testutil::EventSink;

std::string Lines(int from, int to, const std::string& prefix = "line ")
{
    std::string text;
    for (int i = from; i <= to; ++i)
        text += prefix + std::to_string(i) + "\n";
    return text;
}

void Append(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

class ConsoleLogWatch : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = {encoder_log, _ENCODER_LOG_FETCH_TYPE, _ENCODER_LOG_USE_GETS};
        path = dir.file("encoder.log");
        encoder_log = path;
        watch = new EncLogWatch;
        watch->setReceiver(&sink, sink.id(), sink.type());
    }
    void TearDown() override
    {
        watch->quit();
        encoder_log = saved_.log;
        _ENCODER_LOG_FETCH_TYPE = saved_.type;
        _ENCODER_LOG_USE_GETS = saved_.gets;
    }
    // One pass; the text it posted, or "(none)".
    std::string Pass()
    {
        const size_t before = sink.got.size();
        const int passes = watch->passes();
        EXPECT_TRUE(testutil::Eventually([&] { return watch->signal(); }));
        EXPECT_TRUE(testutil::Eventually([&] { return watch->passes() > passes; }));
        sink.Drain(20);
        if (sink.got.size() == before)
            return "(none)";
        PageDataEvent& e = sink.at(before);
        const char* text = static_cast<const char*>(e.getData());
        EXPECT_EQ(size_t(e.getDataSize()), strlen(text) + (_ENCODER_LOG_USE_GETS ? 1 : 0));
        return text;
    }

    struct Saved {
        std::string log;
        int type;
        bool gets;
    } saved_;
    testutil::TempDir dir;
    std::string path;
    EventSink sink;
    EncLogWatch* watch = nullptr;
};

TEST_F(ConsoleLogWatch, NewLinesAfterTheLastThousand)
{
    _ENCODER_LOG_FETCH_TYPE = 0;
    _ENCODER_LOG_USE_GETS = false;
    EXPECT_EQ(Pass(), "(none)");  // no file yet
    testutil::WriteFile(path, "");
    EXPECT_EQ(Pass(), "(none)");  // no line yet
    testutil::WriteFile(path, Lines(1, 2500));
    EXPECT_EQ(Pass(), Lines(1501, 2500));
    EXPECT_EQ(Pass(), "(none)");
    Append(path, Lines(2501, 2503));
    EXPECT_EQ(Pass(), Lines(2501, 2503));
    Append(path, "partial");  // a last line without a line feed is read like the others
    EXPECT_EQ(Pass(), "partial");
    Append(path, " rest\n");
    EXPECT_EQ(Pass(), " rest\n");
    testutil::WriteFile(path, Lines(1, 1200, "new "));  // rotated: smaller than before
    EXPECT_EQ(Pass(), Lines(201, 1200, "new "));
    testutil::WriteFile(path, Lines(1, 20));
    EXPECT_EQ(Pass(), Lines(1, 20));
}

TEST_F(ConsoleLogWatch, TailTypeAlwaysPostsTheLastThousand)
{
    _ENCODER_LOG_FETCH_TYPE = 1;
    _ENCODER_LOG_USE_GETS = false;
    testutil::WriteFile(path, Lines(1, 2500));
    EXPECT_EQ(Pass(), Lines(1501, 2500));
    EXPECT_EQ(Pass(), Lines(1501, 2500));
    Append(path, Lines(2501, 2505));
    EXPECT_EQ(Pass(), Lines(1506, 2505));
    testutil::WriteFile(path, Lines(1, 1000) + "no end");
    EXPECT_EQ(Pass(), Lines(2, 1000) + "no end");
}

TEST_F(ConsoleLogWatch, FullBufferStopsAtALineAndGoesOnBehindIt)
{
    _ENCODER_LOG_FETCH_TYPE = 0;
    _ENCODER_LOG_USE_GETS = false;
    std::string file;
    for (int i = 1; i <= 150; ++i)
        file += "L" + std::to_string(i) + ":" + std::string(2000, 'x') + "\n";
    file[5] = '\0';  // a zero byte shows as a blank
    testutil::WriteFile(path, file);
    std::vector<int> starts;
    for (int pass = 0; pass < 10; ++pass) {
        const std::string text = Pass();
        if (text == "(none)")
            break;
        EXPECT_LT(text.size(), size_t(EncLogWatch::kBufferSize));
        if (pass == 0) {
            EXPECT_EQ(text.substr(0, 7), "L1:xx x");
        }
        size_t at = 0;
        while (at < text.size()) {
            if (text[at] == 'L')
                starts.push_back(std::stoi(text.substr(at + 1)));
            const size_t end = text.find('\n', at);
            at = end == std::string::npos ? text.size() : end + 1;
        }
    }
    ASSERT_FALSE(starts.empty());
    for (size_t i = 1; i < starts.size(); ++i)
        EXPECT_LT(starts[i - 1], starts[i]);  // no line twice
    // Every line comes once; only the tails of lines cut by a full buffer are left out.
    EXPECT_EQ(starts.size(), 150u);
    EXPECT_EQ(starts.back(), 150);
}

TEST_F(ConsoleLogWatch, WholeFileModeKeepsTheLastThousandPieces)
{
    _ENCODER_LOG_USE_GETS = true;
    EXPECT_EQ(Pass(), "(none)");
    testutil::WriteFile(path, "");
    EXPECT_EQ(Pass(), "");
    const std::string longLine = std::string(700, 'y') + "\n";  // three pieces of at most 299 bytes
    testutil::WriteFile(path, Lines(1, 1500) + longLine);
    EXPECT_EQ(Pass(), Lines(504, 1500) + longLine);
}

}  // namespace
