// Texture-coordinate transforms read their channels from float controllers, which the material
// library cannot evaluate itself (the animation library lies below it and knows no materials).
// installTexTransformControllers teaches it; installDXRenderer calls it.
#pragma once

void installTexTransformControllers();
