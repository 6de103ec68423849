// Map tree loader: any bytes give a tree or an error; the inheritance walk
// ends on every tree.
#include <cstddef>
#include <cstdint>

#include "data/LD_MapTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TGmxMapTree tree;
  try {
    TMemoryStream s(data, size);
    CheckHeader(s, "GmxMapTree");
    tree.LoadFromStream(s);
  } catch (const Exception&) {
    return 0;
  }
  for (int32_t i = 0; i < tree.Count(); ++i) {
    int32_t id = tree.Items(i)->Id;
    tree.InheritedMusicMode(id);
    tree.InheritedSave(id);
  }
  TMemoryStream out;
  tree.SaveToStream(out);
  out.SetPosition(0);
  TGmxMapTree again;
  again.LoadFromStream(out);
  return 0;
}
