#include "engine/anim/animate.h"

void eAnimate::play(int, int, int, int) {}
