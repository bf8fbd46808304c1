// The view draw of a scene: the opaque world (nodes with the first draw-pass flag), then a copy of
// the frame for the water, then what samples that copy or must come after it (the second flag),
// and a debug traversal only while a debug switch or key asks for one. A node carrying both pass
// flags is drawn twice, one with neither not at all. Called once per player view after the
// viewport is set; main thread only.
#pragma once

#include <cstdint>
#include <ostream>

class eDrawContext;
class eNode;
class eObserver;
class eScene;
class eSceneDraw;

// The engine's debug-draw byte: bit 0 asks for the debug traversal.
std::uint8_t debugDrawByte();
void setDebugDrawByte(std::uint8_t value);
// Where the scene dump writes (null: nowhere); the pass separators go there while debug key '^'
// is toggled. Not owned.
void setSceneDumpStream(std::ostream* stream);

// The whole view: ambient colour, begin with the observer, the passes, end (which flushes what
// is still batched).
void drawSceneView(eScene* scene, eDrawContext* context, eObserver* observer);
// The two passes and the debug traversal over the root. The water effect, when the renderer has
// one, is reset before the first pass and takes its copy of the frame after it.
void drawScenePasses(eNode* root, eSceneDraw& context);
