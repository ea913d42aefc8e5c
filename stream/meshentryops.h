// Mesh components draw the streamed mesh entries of this folder through the
// operations table the renderer owns (render/components/meshentry.h).
#pragma once

// Installs the table; called once at start-up.
void Mesh3dStr_InstallMeshEntryOps();
