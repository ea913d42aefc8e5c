/*
 * Wraps the streamed city's manager in free functions that take the CityMgrPub handle, so callers
 * never touch CityMgr themselves. Creation finds the grid by the CRC-32 of the dataset name and
 * hooks the game's callbacks to the manager. Per-frame calls then forward to that manager and do
 * nothing when the handle or its manager is null. Shutdown runs either across the caller's own
 * frames or all at once inside the delete.
 */
#include "game/utgame_city.h"

#include "core/crc32.h"
#include "core/db.h"
#include "entity/componentcontainermgr.h"
#include "game/utgame.h"
#include "host/os.h"
#include "stream/citygrid.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/streammgr.h"

namespace {

// Frames the shutdown of a city may take before it is deleted anyway.
constexpr int kMaxShutdownFrames = 600;
// Simulated time per shutdown pass: 600 passes at 1/60 s cap the teardown at 10 s of city time.
constexpr float kShutdownFrameTime = 1.0f / 60.0f;

}  // namespace

CityMgrPub* UTGameCity_Create(const char* city, UTGame* game) {
  auto* grid = static_cast<GridDefinition*>(DB_GetCityGrid(Halvoran::Crc32(city).Value()));
  if (grid == nullptr) {
    OSReport("UTGame: the city dataset %s holds no city grid; the world has no city\n", city);
    return nullptr;
  }
  auto* pub = new CityMgrPub(grid);
  if (pub == nullptr) return nullptr;
  if (CityMgr* mgr = pub->GetCityMgr()) {
    mgr->SetBadStreamingCB(UTGame::OnBadStreamingCB, game);
    mgr->SetIsPlayerInWorldCB(UTGame::OnIsPlayerInWorld, game);
  }
  return pub;
}

// The city gives its cells and objects back over a few frames (reads in
// flight land first); the teardown plays those frames here.
void UTGameCity_Delete(CityMgrPub* city) {
  if (city == nullptr) return;
  CityMgr* mgr = city->GetCityMgr();
  // A city that already died through UTGameCity_StartShutdown skips the loop and is simply
  // deleted.
  if (mgr != nullptr && mgr->isDead() == 0) {
    mgr->Destroy();
    for (int i = 0; i < kMaxShutdownFrames && mgr->isDead() == 0; ++i) {
      StreamMgr::WaitForReads();
      StreamMgr::Update(kShutdownFrameTime);
      // The city's own position and direction are passed back in, so the shutdown passes do not
      // move its viewpoint.
      mgr->Update(kShutdownFrameTime, mgr->GetCityPos(), mgr->GetCityFwd());
      if (ComponentContainerMgr::mpMgr != nullptr) ComponentContainerMgr::Update(kShutdownFrameTime);
    }
    if (mgr->isDead() == 0) OSReport("UTGame: the city did not shut down in %d frames\n", kMaxShutdownFrames);
  }
  delete city;
}

void UTGameCity_StartShutdown(CityMgrPub* city) {
  if (CityMgr* mgr = city != nullptr ? city->GetCityMgr() : nullptr) mgr->Destroy();
}

bool UTGameCity_IsDead(const CityMgrPub* city) {
  const CityMgr* mgr = city != nullptr ? city->GetCityMgr() : nullptr;
  // No city counts as dead, so a state waiting on this moves on.
  return mgr == nullptr || mgr->isDead() != 0;
}

void UTGameCity_Update(CityMgrPub* city, float dt, const V_t& position, const V_t& forward) {
  if (CityMgr* mgr = city != nullptr ? city->GetCityMgr() : nullptr) mgr->Update(dt, position, forward);
}

void UTGameCity_SetStartCellID(CityMgrPub* city, u32 cellId) {
  if (CityMgr* mgr = city != nullptr ? city->GetCityMgr() : nullptr) mgr->SetStartCellID(cellId);
}

int UTGameCity_IsLoaded(const CityMgrPub* city) {
  const CityMgr* mgr = city != nullptr ? city->GetCityMgr() : nullptr;
  // Without a current cell the answer is 0, whatever IsCityLoaded reports.
  return mgr != nullptr && mgr->GetCurrentCell() != nullptr && mgr->IsCityLoaded() != 0 ? 1 : 0;
}

void UTGameCity_Render(CityMgrPub* city) {
  if (CityMgr* mgr = city != nullptr ? city->GetCityMgr() : nullptr) mgr->RenderCell();
}
