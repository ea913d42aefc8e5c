// Installs the streamed texture entry's operations (TexRomStr) for the
// render components that hold a texture of their own.
#pragma once

void TexRomStr_InstallTextureEntryOps();
