// The direct side: the same triangles drawn by a minimal OpenGL 3.3 loop in
// the same context: one vertex array of the sphere in static buffers, the
// pictures as textures, one program (a directional light, texture times
// light), and per mesh a matrix, a texture and one indexed draw.
#pragma once

struct BenchScene;

void DirectGl_Load(const BenchScene& scene);
void DirectGl_DrawFrame();
// Waits until everything drawn so far is done (both sides end a frame so).
void DirectGl_Finish();
