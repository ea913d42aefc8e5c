#include "render/decalmgr.h"

#include "core/standincalls.h"

int DecalMgr::snRequests = 0;
DecalMgr::Request DecalMgr::sLast{};

void DecalMgr::AddDecal(const V_t* position, const V_t* normal, const V_t* direction, float size, int decalId, int flag,
                        float /*a*/, float /*b*/, float /*c*/) {
  if (position == nullptr || normal == nullptr) return;
  sLast = Request{*position, *normal, direction != nullptr, direction ? *direction : V_t{0, 0, 0}, size, decalId, flag};
  ++snRequests;
}

void DecalMgr::ResetRequests() {
  snRequests = 0;
  sLast = Request{};
}

void DecalMgr::Create() { StandinCalls_Record("DecalMgr::Create"); }
void DecalMgr::Destroy() { StandinCalls_Record("DecalMgr::Destroy"); }
void DecalMgr::Flush() { StandinCalls_Record("DecalMgr::Flush"); }
void DecalMgr::Update(float) { StandinCalls_Record("DecalMgr::Update"); }
void DecalMgr::Render() { StandinCalls_Record("DecalMgr::Render"); }
