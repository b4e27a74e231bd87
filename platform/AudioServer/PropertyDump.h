// The host's "props" mode: every object and property of a plug-in as JSON, with gets and sets
// asked on the command line and the notifications the plug-in sent.
//
// An operation names a property as OBJ/SEL[/SCOPE[/ELEM]] with SEL the four characters of the
// selector and SCOPE "glob", "inpt" or "outp"; "?TEXT" adds a qualifier (a text, or the input value
// of a conversion) and "#N" sets the buffer size. A set adds "=VALUE": a number, a four-character
// code in single quotes, a text, or RATE/CHANNELS for a stream format.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "PlugInHost.h"

struct PropOp {
    bool set;
    std::string spec;
};

// One operation as a JSON object (its "status" says how the plug-in answered).
std::string PerformPropOp(AudioServerPlugInDriverRef driver, const PropOp& op);

// The objects reached from the plug-in through their owned-object lists, and every property they
// have, as JSON objects one a line.
std::vector<std::string> DumpObjects(AudioServerPlugInDriverRef driver);

// The JSON text of a four-character code or status ("ok" for 0).
std::string CodeText(UInt32 code);
