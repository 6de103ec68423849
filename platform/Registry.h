// Stand-in for the one registry key the game uses
// ("Software\Quorvane\TOLVANE" of the current user): an ini file at
// $XDG_CONFIG_HOME/velmor/registry.ini whose section is the key path.
#pragma once

#include <string>

namespace plat {

inline constexpr const char* kGameRegistryKey = "Software\\Quorvane\\TOLVANE";

// Path of the ini file that holds the values.
std::string RegistryFile();
// The string value, or `def` when the key or value is missing.
std::string RegistryReadString(const std::string& key, const std::string& value, const std::string& def);
// Writes the value, creating the folder and file when needed; EWriteError on failure.
void RegistryWriteString(const std::string& key, const std::string& value, const std::string& data);

}  // namespace plat
