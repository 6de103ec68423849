/*
 * The out-of-line raise behind the accessors that find nothing published.
 */
#include "world/Wired.h"

#include <string>

#include "platform/SysUtils.h"

// For example, RunningMap() with no map published raises "The map is not wired".
void GmxgNotWired(const char* what) { throw Exception(std::string(what) + " is not wired"); }
