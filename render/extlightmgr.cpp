#include "render/extlightmgr.h"

namespace {
bool sCreated = false;
}  // namespace

void ExtLightMgr::Create() { sCreated = true; }
void ExtLightMgr::Destroy() { sCreated = false; }
bool ExtLightMgr::IsCreated() { return sCreated; }
