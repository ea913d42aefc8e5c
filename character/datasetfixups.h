// The fix-ups of the dataset records this library owns: animation tracks, skins, bone arrays and skeletal animations (whose track indices become references).
// Installed into the database's fix-up table at start-up.
#pragma once

void Character_InstallDatasetFixers();
