// The level compile: the fixed sequence of passes that turns a level's source scene into the scene
// the game loads (vertex snapping, world-space baking, cells and portals, strips, world-space groups,
// grass), recorded in the scene's build history; the rebuild that "-rebuildlevel" runs before a level
// loads; and the level folder of a modelling-tool source path. Passes report their own errors; a
// fatal one abandons the compile by exception. Main thread only.
#pragma once

#include "lang/string.h"

class eNode;

// Told of each step as (step, steps, text); the grass generator reports its placeholders itself.
class eCompileCallback {
public:
    virtual ~eCompileCallback() = default;
    virtual void progress(int current, int total, const char* text) = 0;
};

// The grass generator of the effects library above, installed at start-up: every grass placeholder
// under root is filled, placeholder i of n reported as (i + offset * n, scale * n, text).
using eGenerateGrassFunction = void (*)(eNode* root, eCompileCallback* callback, int offset, int scale);
// Null: the compile has no grass step.
void setGenerateGrassHook(eGenerateGrassFunction generate);

// Compiles the scene at root (the current scene's cells and portals are built for it); the level
// name finds a stored cell graph; the tag goes into the build history. The callback may be null.
void compileLevel(eNode* root, const eString& levelName, const eString& tag, eCompileCallback* callback);

// "<base>/_build/_source.ar" compiled with the tag "[zub]" and saved as "<base>/_build/_output.ar"
// (version 177) in the per-user folder, then the level's navigation world built from it. A missing
// source, or one that is no scene, is an error naming the file.
void rebuildLevel(const eString& base);

// The console-target outputs, reached only through the level build tool: the compiled level
// "<level>/_build/_output.ar" with its texture coordinates normalised and its geometry quantised,
// saved as "<level>/_build/_output_wii.ar"; a skin's actor prepared the same way, saved as
// "<skin>\_build\zero_pos_wii.eskin". Both in the per-user folder, at version 177; a level file
// without a scene is an error naming it.
void compileLevelToWii(const eString& levelName);
void compileSkinToWii(const eString& skinName);

// The folder of a level's or object's asset that a source path lies in: "levels\yard\max\yard.max"
// gives "levels\yard\max"; a character's "\_animations" sub-folder gives the character's folder.
// Empty for a path in none of the source folders, or without a '\' after it.
eString levelFolderOfSourcePath(const eString& path);
