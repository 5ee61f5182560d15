// The tests' headless OpenGL ES 1.1 context, set up for the benchmarks:
// drawing into a framebuffer object the size of the show's surface, with the
// show's projection and GL state, and the two burst sprites loaded.
#pragma once

#include "Platform/GLES.h"

#include <cstdint>

namespace benchgl {

// Creates the context on first use; false (with a line on stderr) when this
// machine has no GL ES 1.1 with the framebuffer-object extension.
bool Available();

// Binds a w x h framebuffer, clears it, and sets the show's frame up to where
// the fireworks are drawn: its projection (field of view 70), the camera 70
// units back, texturing and additive blending on, colour white.
void BeginFrame(int w, int h);

// The sprites of texture slots 0 and 1 ("Sprite.png", "Sprite2.png"), or a soft
// round spot made in memory when the resource is missing.
uint32_t SparkTexture();
uint32_t SparkleTexture();

}  // namespace benchgl
