// The fix-ups of the dataset records this library owns: textures (registered with the drawing layer, and unregistered before their dataset goes), mesh data and meshes.
// Installed into the database's fix-up table at start-up.
#pragma once

void Render_InstallDatasetFixers();
