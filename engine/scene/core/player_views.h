// Which player view of a split screen is being drawn, for nodes that look different per player.
// The multiplayer game sets both values around each player view; main thread only.
#pragma once

struct ePlayerViews {
    // The index of the player view being drawn, -1 outside player views.
    int currentViewIndex = -1;
    // 1 while more than one player shares the screen, else 0.
    int multiplayerMode = 0;
};

// The split screen's one record.
ePlayerViews& playerViews() noexcept;
