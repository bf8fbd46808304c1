#include "engine/scene/core/player_views.h"

int currentViewIndex = -1;
int multiplayerMode = 0;
