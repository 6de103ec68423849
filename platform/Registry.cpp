/*
 * Reads and writes the game's registry values as entries of one ini file under the user's
 * configuration folder, opening the file anew for each call.
 */
#include "platform/Registry.h"

#include "platform/Files.h"
#include "platform/IniFile.h"

namespace plat {

std::string RegistryFile() { return ConfigDir() + "velmor/registry.ini"; }

std::string RegistryReadString(const std::string& key, const std::string& value, const std::string& def) {
  return TIniFile(RegistryFile()).ReadString(key, value, def);
}

void RegistryWriteString(const std::string& key, const std::string& value, const std::string& data) {
  ForceDirectories(ConfigDir() + "velmor");
  TIniFile(RegistryFile()).WriteString(key, value, data);
}

}  // namespace plat
