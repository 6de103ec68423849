/*
 * Turns the text form of event scripts into records. BuildScript splits the text at newlines,
 * skips blank rows and rows starting with '#', and parses each remaining row with BuildLine. It
 * then appends a code 0 line when asked.
 */
#include "tests/support/ScriptBuilder.h"

#include <sstream>
#include <stdexcept>
#include <string>

TGmxEventScriptLine BuildLine(std::string_view text) {
  TGmxEventScriptLine line;
  const size_t hash = text.find('#'), colon = text.find(':');
  std::string head;
  // A colon counts only when it comes before any '#', so in "0 101 : a#b" the text is "a#b". One
  // space after the colon is dropped.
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
  // The eof check rejects a head with a non-numeric token: in "0 101 x" the reading stops at x,
  // and the line throws.
  if (!in.eof()) throw std::invalid_argument("script line: " + std::string(text));
  return line;
}

TGmxEventScriptList BuildScript(std::string_view text, bool addEnd) {
  TGmxEventScriptList list;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    size_t first = row.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || row[first] == '#') continue;
    list.Add(BuildLine(row.substr(first)));
  }
  // Empty text with addEnd true gives a single code 0 line.
  if (addEnd && (list.Count() == 0 || list.GetLine(list.Count() - 1).Code != 0)) list.Add(TGmxEventScriptLine{});
  return list;
}
