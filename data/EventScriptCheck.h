// The check a script's bytes get when loaded: they stay encoded until their
// lines are first asked for, so loading only counts the commands.
#pragma once

#include <cstdint>

// The commands in [p, end), or -1 when the bytes end inside one (the
// stream's decoding then raises where it stops).  A command is its code,
// its indent, a text (length then bytes), a parameter count and that many
// parameters, each number a variable-length integer.  Never reads outside
// [p, end).
int64_t CountScriptLines(const uint8_t* p, const uint8_t* end);
