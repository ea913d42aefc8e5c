#include "character/skin_4.h"

void Skin4Rom_FixPtrs(Skin4Rom* skin) { skin->verts.set(reinterpret_cast<u8*>(skin + 1)); }
