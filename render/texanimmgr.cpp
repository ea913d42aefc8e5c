#include "render/texanimmgr.h"

namespace {
bool sCreated = false;
}  // namespace

void TexAnimMgr::Create() { sCreated = true; }
void TexAnimMgr::Destroy() { sCreated = false; }
bool TexAnimMgr::IsCreated() { return sCreated; }
