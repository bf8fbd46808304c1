// The renderer's registered classes (switch nodes, scene setter gadgets, node actions), bound into the class
// table with one call at start-up.
#pragma once

void bindRenderClasses();
