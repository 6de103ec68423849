// Event scripts for tests, one command a line:
//
//   INDENT CODE [PARAM ...] [: TEXT]
//
//   TGmxEventScriptList s = BuildScript(R"(
//     0 12010 0 5 0       # if switch 5 is on
//     1 10210 0 7 7 0     #   switch 7 on
//     0 22010
//     1 10310 0 0 100     #   100 gold
//     0 0
//   )");
//
// '#' starts a comment (outside the text); blank lines are skipped.  A script
// that does not end with a code 0 line gets one unless `addEnd` is false.
#pragma once

#include <string_view>

#include "data/LD_EventScript.h"

TGmxEventScriptList BuildScript(std::string_view text, bool addEnd = true);
TGmxEventScriptLine BuildLine(std::string_view text);
