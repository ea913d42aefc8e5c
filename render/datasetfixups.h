// The fix-ups of the dataset records this library owns, installed into the
// database's fix-up table at start-up: textures are checked and registered
// with the drawing layer (and unregistered before their dataset goes), mesh
// data and meshes are checked and resolved. A record that fails its check is
// refused with a message naming the file: a refused texture is not
// registered, refused mesh data stays unresolved, and a refused mesh (or one
// whose mesh data was refused or is missing) has no mesh data and is not
// drawn.
#pragma once

void Render_InstallDatasetFixers();
