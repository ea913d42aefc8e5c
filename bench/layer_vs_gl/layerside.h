// The layer side: the scene as the game draws it, written into a dataset
// (textures and meshes through the disc writer), fixed up, and drawn through
// Scene_Render and Mesh3d_Render over the drawing layer and GX.
#pragma once

struct BenchScene;

// The drawing layer, headless over OpenGL; false when there is no OpenGL.
bool LayerSide_Start();
void LayerSide_Load(const BenchScene& scene);
void LayerSide_DrawFrame();
