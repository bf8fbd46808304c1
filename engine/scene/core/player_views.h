// Which player view of a split screen is being drawn, for nodes that look different per player.
// The multiplayer game sets both values around each player view; main thread only.
#pragma once

// The index of the player view being drawn, -1 outside player views.
extern int currentViewIndex;
// 1 while more than one player shares the screen, else 0.
extern int multiplayerMode;
