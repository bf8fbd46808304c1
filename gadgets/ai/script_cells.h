// The first script fields of an actor, read by their place in the script's declaration order: the
// AI scripts keep an obstacle's radius (cell 0), whether it blocks followers (1), is oriented (2),
// can be attacked (3) or attracts the companion (4), and an owner box's extents (7-9) there. Actors
// of any script are read, so a cell the script lacks, or declares with another type, reads as 0 or
// false rather than as whatever lies past the actor's fields.
#pragma once

class Actor;

enum eScriptCell : int {
    CELL_RADIUS = 0,
    CELL_BLOCKS_FOLLOWERS = 1,
    CELL_ORIENTED = 2,
    CELL_ATTACKABLE = 3,
    CELL_ATTRACTS_COMPANION = 4,
    CELL_BOX_X = 7,
    CELL_BOX_Y = 8,
    CELL_BOX_Z = 9,
};

// A float cell; 0 when missing, not a float, or not finite.
float scriptCellFloat(const Actor* actor, int cell);
// A bool, byte, short or int cell, true when non-zero; false when missing or of another type.
bool scriptCellBool(const Actor* actor, int cell);
// Cell 0 as a radius: negative and non-finite values read as 0.
float scriptCellRadius(const Actor* actor);
