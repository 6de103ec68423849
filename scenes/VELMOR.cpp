// The program file.  Its folder is the game folder.
#include "scenes/GameMain.h"

int main(int argc, char** argv) { return GameMainRun(argc, argv); }
