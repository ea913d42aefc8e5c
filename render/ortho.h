// Screen-space drawing: an orthographic projection of 0 to 640 across and 0
// (bottom) to 480 (top), depth -1000 to 1000, with depth test and fog off.
#pragma once

// STANDIN for the renderer core's GL_PushOrtho and GL_PopOrtho, which come
// with the renderer core: what the movie player and the Home Button Menu need
// of them. Pushes the projection (then loads the screen projection) and an
// identity model-view; depth test off, fog off (remembering whether it was on).
void GL_PushOrtho();
// Fog back on when it was on, depth test on, both matrices popped.
void GL_PopOrtho();
