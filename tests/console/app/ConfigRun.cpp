/*
 * Applies the console's settings sources in a child, from the weakest to the strongest: program
 * name, INI file, command line. The steps work on process-wide settings, so report() has to run
 * last and in the same process. Its text is part of the result that travels back to the parent.
 */
#include "ConfigRun.h"

#include <unistd.h>

#include <wx/cmdline.h>

#include <cstdlib>

#include "AppMode.h"
#include "CmdLineParams.h"
#include "IniSettings.h"
#include "Paths.h"
#include "StartUp.h"
#include "support/TestUtil.h"

testutil::ChildRun RunConfig(const std::string& home, const ConfigScenario& s, std::string (*report)())
{
    return testutil::InChild([&] {
        if (chdir(home.c_str()) != 0)
            return std::string("chdir failed");
        setenv("HOME", home.c_str(), 1);
        setenv("ORVEL_SHARED_DIR", (home + "/shared").c_str(), 1);
        if (!s.ini.empty())
            testutil::WriteFile(home + "/lumendesk.ini", s.ini);
        std::vector<std::string> texts{s.argv0};
        texts.insert(texts.end(), s.args.begin(), s.args.end());
        // The pointers lead into texts, which must not change from here on; the parser's count
        // leaves out the closing null.
        std::vector<char*> argv;
        for (std::string& t : texts)
            argv.push_back(t.data());
        argv.push_back(nullptr);

        // The start sequence's configuration steps, without the GUI's dump.
        setupAppModeFromProgramName(s.argv0.c_str());
        setupAppMode();
        process_ini();
        complete_progdata_paths();
        wxCmdLineParser parser(int(texts.size()), argv.data());
        parser.SetDesc(setup_clpl());
        parser.SetSwitchChars("-");
        const int parsed = parser.Parse(false);
        std::string result = "parse=" + std::to_string(parsed);
        if (parsed == 0)
            result += apply_cmdline(parser) ? " apply=1" : " apply=0";
        return result + "\n" + report();
    });
}
