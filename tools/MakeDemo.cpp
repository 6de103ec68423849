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
  try {
    const demo::fs::path game = demo::fs::absolute(argv[1]);
    demo::WriteDemoGame(game);
    std::cout << "Demo game written to " << game.string() << "\n";
  } catch (const std::exception& e) {
    std::cerr << "MakeDemo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
