// An argument vector built by a test, kept alive for the command-line view over it.
#pragma once
#include <initializer_list>
#include <string>
#include <vector>

#include "Common/CmdLine.h"

namespace testutil {

struct CmdArgs {
    CmdArgs(std::initializer_list<const char*> list) : texts(list.begin(), list.end())
    {
        texts.insert(texts.begin(), "orvel-decoder");
        for (const std::string& t : texts)
            ptrs.push_back(t.c_str());
        cmd.SetLine(int(ptrs.size()), ptrs.data());
    }
    // The first argument after the program name, for messages.
    std::string First() const { return texts.size() > 1 ? texts[1] : "(none)"; }

    std::vector<std::string> texts;
    std::vector<const char*> ptrs;
    CCmdLine cmd;
};

}  // namespace testutil
