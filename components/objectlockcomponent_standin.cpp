// STANDIN for the object lock component: see objectlockcomponent.h.
#include "components/objectlockcomponent.h"

#include "core/standincalls.h"

void ObjectLockComponent_ForceUnlockAll() { StandinCalls_Record("ObjectLockComponent_ForceUnlockAll"); }
