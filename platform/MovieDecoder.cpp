/*
 * Finds the movie module beside the running program, loads it once per process with dlopen and
 * looks up its VelmorOpenMovie entry point; OpenMovie then hands every open to that function. The
 * load's outcome, success or error text, is kept in one static record, so a failed load is
 * reported again on later calls without a retry.
 */
#include "platform/MovieDecoder.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace plat {
namespace {

using OpenFunction = MovieDecoder* (*)(const std::string&, int, int, int, std::string&);

// The loaded module is the process's, like the shared libraries it brings:
// it stays loaded, for decoders made by it live on its code.
struct MovieModule {
  std::once_flag Once;
  OpenFunction Open = nullptr;
  std::string Error;
};

MovieModule& Module() {
  static MovieModule module;
  return module;
}

std::string ProgramFolder() {
  std::error_code ec;
  // /proc/self/exe links to the running executable; when it cannot be read, the module is looked
  // for relative to the working directory.
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace

bool LoadMovieModule(std::string& error) {
  MovieModule& m = Module();
  std::call_once(m.Once, [&m] {
    const std::string path = ProgramFolder() + "/" + kMovieModule;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      m.Error = why ? why : path + ": cannot be loaded";
      return;
    }
    m.Open = reinterpret_cast<OpenFunction>(dlsym(handle, "VelmorOpenMovie"));
    if (!m.Open) m.Error = path + ": not a movie module";
  });
  error = m.Error;
  return m.Open != nullptr;
}

std::unique_ptr<MovieDecoder> OpenMovie(const std::string& utf8Path, int width, int height, int audioRate,
                                        std::string& error) {
  if (!LoadMovieModule(error)) return nullptr;
  return std::unique_ptr<MovieDecoder>(Module().Open(utf8Path, width, height, audioRate, error));
}

}  // namespace plat
