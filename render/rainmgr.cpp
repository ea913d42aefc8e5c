#include "render/rainmgr.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/crc32.h"
#include "core/memdelay.h"
#include "core/vecops.h"
#include "render/core/nimbra.h"
#include "render/fxrandom.h"
#include "render/gl/gl.h"
#include "render/rendermgr.h"
#include "script/nativeargs.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "script/vmobject.h"

using namespace vecops;

RainMgr* RainMgr::mpMgr = nullptr;
VM::VMObject* RainMgr::RainMgr_pClassTable = nullptr;
RainMgr::Hooks RainMgr::sHooks = {nullptr, nullptr};

namespace {

template <typename T>
T* AllocPool(s32 count) {
  const u32 bytes = static_cast<u32>(sizeof(T)) * static_cast<u32>(std::max(count, 1));
  void* block = _Mem_AllocAlign(bytes, ALIGN_32);
  if (block != nullptr) std::memset(block, 0, bytes);
  return static_cast<T*>(block);
}

void FreePool(void* block) {
  // The render side may still be drawing from it this frame.
  if (block != nullptr) MemDelay_Free(block);
}

}  // namespace

// ---- The manager ----

RainMgr::RainMgr(u32 descriptorId) : mnDescId(descriptorId) {
  RainDesc_Get(descriptorId, &mDesc);
  // The pools are sized by the record, which comes from the disc: held to
  // the ranges the descriptor allows, and the rate kept above zero.
  mnMaxDrops = std::clamp(static_cast<s32>(mDesc.maxDrops.get()), 1, 1000);
  mnMaxSplashes = std::clamp(static_cast<s32>(mDesc.maxSplashes.get()), 0, 100);
  const f32 perSec = mDesc.maxPerSec.get();
  mDesc.maxPerSec = perSec >= 10.0f && perSec <= 500.0f ? perSec : std::clamp(perSec, 10.0f, 500.0f);
  mfSpawnCycle = static_cast<f32>(mnMaxDrops) / mDesc.maxPerSec.get();
  mpDrops = AllocPool<Drop>(mnMaxDrops);
  mpSplashes = AllocPool<Splash>(mnMaxSplashes);
}

RainMgr::~RainMgr() {
  FreePool(mpDrops);
  FreePool(mpSplashes);
}

void RainMgr::Create(int descriptorId) {
  if (mpMgr != nullptr) return;
  mpMgr = new RainMgr(static_cast<u32>(descriptorId));
  RegisterTalmyr();
}

void RainMgr::Destroy() {
  delete mpMgr;
  mpMgr = nullptr;
  NativeClass::Release(&RainMgr_pClassTable);
}

// restart and change replace the manager in place; the script table stays
// (a script may be running one of its functions).
void RainMgr::Recreate(u32 descriptorId) {
  delete mpMgr;
  mpMgr = new RainMgr(descriptorId);
}

void RainMgr::TurnOn() {
  mbOn = true;
  mbDisableAfterFade = false;
  if (mfRate <= 0.0f) mfRate = kFadeRate;
}

void RainMgr::TurnOff() {
  if (mfRate >= 0.0f) mfRate = -kFadeRate;
  RenderMgr_ChooseFogSet(0, 1);
}

void RainMgr::Update(float dt) {
  if (mpMgr == nullptr) return;
  if (mpMgr->mbRunningLatch) {
    f32 speed = 0.0f;
    if (sHooks.player1Speed == nullptr || !sHooks.player1Speed(&speed) || speed < kRunningSpeed)
      mpMgr->mbRunningLatch = false;
  }
  if (mpMgr->mbEnabled) mpMgr->UpdateInternal(dt);
}

void RainMgr::Enable() {
  if (mpMgr == nullptr) return;
  mpMgr->mbEnabled = true;
  mpMgr->mbDisableAfterFade = false;
  if (mpMgr->mbRunningLatch) {
    mpMgr->mbOn = true;
    if (mpMgr->mfRate <= 0.0f) mpMgr->mfRate = kFadeRate;
    mpMgr->mbRunningLatch = false;
  }
}

void RainMgr::Disable() {
  if (mpMgr != nullptr) mpMgr->mbEnabled = false;
}

void RainMgr::TurnOffAndDisable() {
  if (mpMgr == nullptr || !mpMgr->mbEnabled) return;
  // The latch brings back rain the player ran out of: rain that was off, or
  // already fading out, must not start on the way back in (the whole city
  // is a rain zone, and leaving it by a transition at a run would otherwise
  // start a shower no script asked for).
  const bool falling = mpMgr->mbOn && mpMgr->mfRate >= 0.0f;
  f32 speed = 0.0f;
  if (falling && sHooks.player1Speed != nullptr && sHooks.player1Speed(&speed) && speed > kRunningSpeed)
    mpMgr->mbRunningLatch = true;
  mpMgr->TurnOff();
  mpMgr->mbDisableAfterFade = true;
}

void RainMgr::SpawnDrop(Drop* drop) {
  const f32 innerRadius = mDesc.innerRadius.get(), outerRadius = mDesc.outerRadius.get();
  const V_t around = Unit(V_t{FxRandomSigned(), 0.0f, FxRandomSigned()});
  const f32 radius = innerRadius + (outerRadius - innerRadius) * FxRandomUnit();
  drop->position = Scale(around, radius);
  drop->position.y += mDesc.startHeight.get();
  V_t fall;
  fall.x = mDesc.fallDir[0].get() + FxRandomSigned() * mDesc.fallDirRand[0].get();
  fall.y = mDesc.fallDir[1].get() + FxRandomSigned() * mDesc.fallDirRand[1].get();
  fall.z = mDesc.fallDir[2].get() + FxRandomSigned() * mDesc.fallDirRand[2].get();
  drop->direction = Unit(fall);
  drop->age = 0.0f;
  ++mnSpawned;
}

void RainMgr::UpdateInternal(float dt) {
  mbUpdated = true;
  if (mbFirstCycle && mfClock + dt >= mfSpawnCycle) mbFirstCycle = false;

  for (s32 i = 0; mpDrops != nullptr && i < mnMaxDrops; ++i) mpDrops[i].age += dt;
  const f32 perSec = mDesc.maxPerSec.get();
  const int spawnedBefore = static_cast<int>(mfClock * perSec);
  const int due = static_cast<int>((mfClock + dt) * perSec) - spawnedBefore;
  for (int k = 0; mpDrops != nullptr && k < due; ++k) SpawnDrop(&mpDrops[(spawnedBefore + 1 + k) % mnMaxDrops]);

  for (s32 i = 0; mpSplashes != nullptr && i < mnSplashes;) {
    Splash& s = mpSplashes[i];
    s.life -= dt;
    if (s.life >= 0.0f) {
      ++i;
      continue;
    }
    s.life = 0.0f;
    s.position.y = -1000.0f;
    s = mpSplashes[--mnSplashes];
  }

  mfIntensity += dt * mfRate;
  if (mfRate > 0.0f && mfIntensity >= kFullIntensity) {
    mfIntensity = kFullIntensity;
    mfRate = 0.0f;
  } else if (mfRate < 0.0f && mfIntensity < 0.0f) {
    mfIntensity = 0.0f;
    mfRate = 0.0f;
    mbOn = false;
    if (mbDisableAfterFade) mbEnabled = false;
  }

  mfClock += dt;
  if (mfClock >= mfSpawnCycle) mfClock -= mfSpawnCycle;
}

// ---- Drawing ----

void RainMgr::Render() {
  if (mpMgr != nullptr && mpMgr->mbEnabled && mpMgr->mbOn && mpMgr->mbUpdated)
    RenderObj_AddCB(RENDERBIN_TRANSLUCENT, 0, RenderCB, mpMgr, nullptr);
}

void RainMgr::RenderCB(void* mgr) {
  if (mgr != nullptr) static_cast<const RainMgr*>(mgr)->RenderInternal();
}

// Each drop falls from where it spawned round the camera along its direction
// and is drawn as a thin streak facing the camera, fading in and out with
// the rain; drops under the splash plane are not drawn.
void RainMgr::RenderInternal() const {
  const u8 fog = glIsEnabled(GL_FOG);
  if (fog != 0) glDisable(GL_FOG);
  glDisable(GL_CULL_FACE);
  glDepthMask(0);
  glEnable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);

  const Mtx_t& cam = Nimbra_CamToWorldMtx;
  const V_t eye{cam.m[3][0], cam.m[3][1], cam.m[3][2]};
  const V_t view{cam.m[2][0], cam.m[2][1], cam.m[2][2]};
  const f32 alpha = std::clamp(0.45f * mDesc.alphaFactor.get() * (mfIntensity / kFullIntensity), 0.0f, 1.0f);
  const f32 halfWidth = 0.5f * mDesc.dropWidth.get(), length = mDesc.dropHeight.get();
  const f32 speed = mDesc.speed.get(), floor = mDesc.planeHeight.get();
  const f32 column = std::max(mDesc.startHeight.get() + eye.y - floor, 1.0f);
  glBegin(GX_QUADS);
  for (s32 i = 0; mpDrops != nullptr && i < mnMaxDrops; ++i) {
    const Drop& d = mpDrops[i];
    if (d.direction.x == 0.0f && d.direction.y == 0.0f && d.direction.z == 0.0f) continue;  // never spawned
    // A drop that reached the ground starts again at the top of its column
    // until it is spawned anew, so the whole height round the camera rains.
    const f32 travel = std::fmod(std::fabs(speed) * d.age, column);
    const V_t head = Add(Add(eye, d.position), Scale(d.direction, speed < 0.0f ? -travel : travel));
    if (head.y < floor) continue;
    // The streak trails back the way the drop came.
    const V_t tail = Add(head, Scale(d.direction, speed < 0.0f ? length : -length));
    const V_t side = Scale(Unit(Cross(d.direction, view)), halfWidth);
    glColor4f(0.75f, 0.8f, 0.9f, alpha);
    glVertex3f(head.x - side.x, head.y - side.y, head.z - side.z);
    glVertex3f(head.x + side.x, head.y + side.y, head.z + side.z);
    glColor4f(0.75f, 0.8f, 0.9f, 0.0f);
    glVertex3f(tail.x + side.x, tail.y + side.y, tail.z + side.z);
    glVertex3f(tail.x - side.x, tail.y - side.y, tail.z - side.z);
  }
  glEnd();

  glDisable(GL_ALPHA_TEST);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
  glDepthMask(1);
  glEnable(GL_CULL_FACE);
  if (fog != 0) glEnable(GL_FOG);
}

// ---- Scripts ----

void RainMgr::RegisterTalmyr() {
  NativeClass::PublishGlobal(&RainMgr_pClassTable, Halvoran::Crc32("rainmgr").Value(), [](VM::VMObject* table) {
    static constexpr NativeClass::Function kRows[] = {
        {"enable", "rainmgr_enable", 1, DEnable},
        {"disable", "rainmgr_disable", 1, DDisable},
        {"restart", "rainmgr_restart", 1, DRestart},
        {"change", "rainmgr_change", 2, DChange},
        {"turnon", "rainmgr_turnon", 1, DTurnOn},
        {"turnoff", "rainmgr_turnoff", 1, DTurnOff},
        {"israincell", "rainmgr_israincell", 1, DIsRainCell},
        {"israining", "rainmgr_israining", 1, DIsRaining},
        {"setfog", "rainmgr_setfog", -1, DSetFog},
    };
    NativeClass::AddFunctions(table, kRows);
  });
}

bool RainMgr::Exists() {
  if (mpMgr != nullptr) return true;
  VM::Error("Error: RainMgr doesn't exist!\n");
  return false;
}

void RainMgr::DEnable(int, int retSlot) {
  if (Exists()) Enable();
  VM::ReturnNil(retSlot);
}

void RainMgr::DDisable(int, int retSlot) {
  if (Exists()) Disable();
  VM::ReturnNil(retSlot);
}

void RainMgr::DRestart(int, int retSlot) {
  if (Exists()) Recreate(mpMgr->mnDescId);
  VM::ReturnNil(retSlot);
}

void RainMgr::DChange(int nArgs, int retSlot) {
  if (Exists() && VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA)) Recreate(VM::Userdata(nArgs, 1));
  VM::ReturnNil(retSlot);
}

void RainMgr::DTurnOn(int, int retSlot) {
  if (Exists()) mpMgr->TurnOn();
  VM::ReturnNil(retSlot);
}

void RainMgr::DTurnOff(int, int retSlot) {
  if (Exists()) mpMgr->TurnOff();
  VM::ReturnNil(retSlot);
}

void RainMgr::DIsRainCell(int, int retSlot) {
  VM::ReturnBool(retSlot, sHooks.isPlayerOutdoor != nullptr && sHooks.isPlayerOutdoor() ? 1 : 0);
}

void RainMgr::DIsRaining(int, int retSlot) {
  VM::ReturnBool(retSlot, Exists() && mpMgr->IsRaining() ? 1 : 0);
}

void RainMgr::DSetFog(int nArgs, int retSlot) {
  if (!Exists()) {
    VM::ReturnNil(retSlot);
    return;
  }
  bool numbers = true;
  for (int i = 1; numbers && i <= 5; ++i) numbers = VM::IsNumber(nArgs, i);
  if (numbers) {
    const V_t colour{VM::Number(nArgs, 3), VM::Number(nArgs, 4), VM::Number(nArgs, 5)};
    RenderMgr_SetFog(1, VM::Number(nArgs, 1), VM::Number(nArgs, 2), &colour);
    RenderMgr_ChooseFogSet(1, 1);
  } else {
    RenderMgr_ChooseFogSet(0, 1);
  }
  VM::ReturnNil(retSlot);
}
