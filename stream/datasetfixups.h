// The fix-ups of the dataset records this library owns: instance records (their tracks, meshes and collision records) and city grids.
// Installed into the database's fix-up table at start-up.
#pragma once

void Stream_InstallDatasetFixers();
