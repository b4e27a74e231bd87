/*
 * Registers a global environment that opens the profile and the log in a temporary directory
 * before the first test and closes both after the last. A LogMark stores the log's size when it is
 * built and later reads the file again, returning the text past that offset.
 */
#include "decoder/TransDecoder/Receive/NetTestSupport.h"

#include <gtest/gtest.h>

#include "Common/Log.h"
#include "Common/Profile.h"
#include "support/TestUtil.h"

namespace nettest {

namespace {

testutil::TempDir& Dir()
{
    static testutil::TempDir dir;
    return dir;
}

std::string LogText() { return testutil::ReadFile(Dir().file("log.txt")); }

// One profile and one log file for the whole program: both are process-wide.
class NetEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        ProfileInit((Dir().path() + "/").c_str(), "decoder.xml", REG_NAME, false);
        LogToFile(Dir().file("log.txt").c_str(), 0);
    }
    void TearDown() override
    {
        closeLogFile();
        ProfileClose();
    }
};

const auto* const env = testing::AddGlobalTestEnvironment(new NetEnvironment);

}  // namespace

LogMark::LogMark() : start_(LogText().size()) {}

std::string LogMark::Since() const
{
    std::string all = LogText();
    // A log no longer than the mark gives an empty string; substr would throw if start_ lay past
    // the end.
    return all.size() > start_ ? all.substr(start_) : std::string();
}

}  // namespace nettest
