// The programs a level's meshes will be drawn with, made while its loading
// screen still shows: the first time a material is seen in play, making its
// program (compiling and linking the shaders) costs that frame several
// milliseconds, a new effect's first frame more than one display frame.
//
// The warm pass sets up and "draws" every mesh the stream manager holds with
// the GX calls warming (gx::SetWarming): each primitive has its program made
// and nothing is drawn. A mesh is drawn as a mesh and as a character's skin
// (opaque and faded), lit by none to all of the lights one object takes
// (lights 0 to n-1, as the light states apply them), with fog off and on.
// One mesh also receives a shadow map's projection (the ground beneath a
// person), whose stages take neither lights nor the mesh's textures.
// The GX and the drawing layer's state are put back afterwards, so the
// frames drawn after it are what they were without it.
//
// What stays on first sight: state only play sets (a light state with a gap
// in its lights, a component's own setup: water, shockwaves, projected
// textures, a flock's or an animated mesh's own state), a character's skin
// with the textures its character lays on it (its meshes stream in once the
// world first runs, after the loading screen), and meshes that stream in
// after the load.
#pragma once

struct ShaderWarmResult {
  int meshes = 0;  // meshes set up and drawn while warming
  bool projection = false;  // a shadow map's projection onto a mesh drawn
  int passes = 0;  // lighting and fog combinations drawn, over all meshes
};

// Runs the warm pass over the meshes held now. Call while a loading screen
// shows, from the game's thread, between frames' drawing.
ShaderWarmResult ShaderWarm_LoadedMeshes();
