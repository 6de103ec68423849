// Builds the demo game folder.
//
//   MakeDemo FOLDER
#include <iostream>

#include "tools/demo/DemoGame.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: MakeDemo FOLDER\n";
    return 2;
  }
  return demo::WriteGameFolder("MakeDemo", "Demo", argv[1]);
}
