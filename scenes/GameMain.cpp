#include "scenes/GameMain.h"
