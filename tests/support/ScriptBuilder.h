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

// Header only: the benchmarks use it too.
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/LD_EventScript.h"

// A line from its parts, for scripts built by code.
inline TGmxEventScriptLine ScriptLine(int32_t code, int32_t indent, std::string text, std::vector<int32_t> params) {
  TGmxEventScriptLine line;
  line.Code = code;
  line.Indent = indent;
  line.Text = std::move(text);
  line.Params = std::move(params);
  return line;
}

inline TGmxEventScriptLine BuildLine(std::string_view text) {
  TGmxEventScriptLine line;
  const size_t hash = text.find('#'), colon = text.find(':');
  std::string head;
  if (colon != std::string_view::npos && colon < hash) {
    head = std::string(text.substr(0, colon));
    std::string_view t = text.substr(colon + 1);
    if (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    line.Text = std::string(t);
  } else {
    head = std::string(text.substr(0, hash));
  }
  std::istringstream in(head);
  if (!(in >> line.Indent >> line.Code)) throw std::invalid_argument("script line: " + std::string(text));
  for (int32_t p; in >> p;) line.Params.push_back(p);
  if (!in.eof()) throw std::invalid_argument("script line: " + std::string(text));
  return line;
}

inline TGmxEventScriptList BuildScript(std::string_view text, bool addEnd = true) {
  TGmxEventScriptList list;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    size_t first = row.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || row[first] == '#') continue;
    list.Add(BuildLine(row.substr(first)));
  }
  if (addEnd && (list.Count() == 0 || list.GetLine(list.Count() - 1).Code != 0)) list.Add(TGmxEventScriptLine{});
  return list;
}
