/*
 * Plays one staged cutscene at a time through a state machine in the single manager mpMgr.
 * Starting locks the cutscene's container and those of its cameras and readies the actors; the
 * updates then move the state on, and GetCamera works out the view from the blend times they
 * advanced. A stop that fades out passes through StopCutscene twice, first to begin the fade and
 * again when the fade is complete. Unless stopped immediately, a cutscene stays current until its
 * actors are done, and only then does a queued one start.
 */
#include "game/cutsceneingamemgr.h"

#include <cmath>

#include "character/personsim.h"
#include "core/cam.h"
#include "core/crc32.h"
#include "core/input.h"
#include "core/snipsys_wii.h"
#include "entity/componentcontainer.h"
#include "game/timescale.h"
#include "physics/havokphysics.h"
#include "player/actorcomponent.h"
#include "player/cameracomponent.h"
#include "player/cutscenecomponent.h"
#include "player/playermgr.h"
#include "render/halomgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/musicmgr.h"
#include "sound/soundmgr.h"
#include "ui/overlay.h"

CutSceneInGameMgr* CutSceneInGameMgr::mpMgr = nullptr;

namespace {

// Locked from its creation in BuildClassAndGlobal until Destroy, which clears it so that the next
// manager builds a new one.
VM::VMObject* CutScene_pClassTable = nullptr;
constexpr u32 kCutsceneGlobal = Halvoran::Crc32("cutscene").Value();
constexpr unsigned kRayFilter = 44;
constexpr f32 kBarRate = 1.5f;
constexpr f32 kPauseDarken = 0.5f;
constexpr f32 kLateNotice = 3.0f;  // seconds held before the overlay says so
// A fade of no length still takes a frame or so instead of dividing by 0.
constexpr f32 kShortestFade = 1.0e-3f;

// cutscene:isplaying(): a cutscene is current.
void DIsPlaying(int, int retSlot) {
  VM::ReturnBool(retSlot, CutSceneInGameMgr::mpMgr != nullptr && CutSceneInGameMgr::mpMgr->mpCutscene != nullptr);
}

// Only the constructor calls this, so a manager created before the VM leaves scripts without the
// global.
void BuildClassAndGlobal() {
  if (!VM::IsCreated()) return;
  if (CutScene_pClassTable == nullptr) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return;
    VM::LockObject(table);
    CutScene_pClassTable = table;
    DScriptMgr::AddClassFunction(table, "isplaying", "cutscene_isplaying", 1, DIsPlaying, nullptr);
  }
  if (VM::VMObject* object = VM::NewTable(CutScene_pClassTable)) {
    VM::VarType value;
    VM::SetTable(&value, object);
    VM::SetVar(kCutsceneGlobal, &value);
  }
}

// A colour word holds red, green and blue in its second, third and fourth
// bytes (0x00RRGGBB).
void SetCutsceneFade(u32 colour, f32 time, f32 sign) {
  // 0x00FF8000 gives red 1, green 128/255 (about 0.5) and blue 0.
  Overlay::SetFadeColor(static_cast<f32>((colour >> 16) & 0xFF) / 255.0f, static_cast<f32>((colour >> 8) & 0xFF) / 255.0f,
                        static_cast<f32>(colour & 0xFF) / 255.0f);
  // A positive sign raises the fade amount towards 1, full cover, and a negative one lowers it. A
  // time of 0.5 gives a rate of 2; a time of 0 is raised to 0.001, a rate of 1000.
  if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mfFadeRate = sign / std::fmax(time, kShortestFade);
}

// Without an overlay the fade counts as complete, so the states that wait for 1 cannot hang.
f32 CutsceneFadeAmount() { return Overlay::mpOverlay != nullptr ? Overlay::mpOverlay->mfFadeAmount : 1.0f; }
// 0 without an overlay lets UpdateEnding reach idle, which waits for the bars to be gone.
f32 BarAmount() { return Overlay::mpOverlay != nullptr ? Overlay::mpOverlay->mfBarAmount : 0.0f; }

void SetCutsceneHUDShown(u8 shown) {
  if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mbHUDShown = shown;
}

// view := from + t (to - from), the lens by the same weights.
void Interpolate(CamGame* view, const CamGame* from, const CamGame* to, f32 t) {
  Cam& v = view->cam;
  const Cam& a = from->cam;
  const Cam& b = to->cam;
  v.type = CAM_EYE_TARGET;
  auto lerpV = [t](const V_t& p, const V_t& q) { return V_t{p.x + t * (q.x - p.x), p.y + t * (q.y - p.y), p.z + t * (q.z - p.z)}; };
  auto lerp = [t](f32 p, f32 q) { return (1.0f - t) * p + t * q; };
  v.eye = lerpV(a.eye, b.eye);
  v.look = lerpV(a.look, b.look);
  v.nearClip = lerp(a.nearClip, b.nearClip);
  v.farClip = lerp(a.farClip, b.farClip);
  v.fovY = lerp(a.fovY, b.fovY);
  v.aspect = lerp(a.aspect, b.aspect);
  // The negated test also catches a NaN aspect, which a check for 0 or less would let through.
  if (!(v.aspect > 0.0f)) v.aspect = 0.0001f;
}

}  // namespace

CutSceneInGameMgr::CutSceneInGameMgr() {
  mpBlendCamera = CamGame_New(0, 0, 0);
  mpLastView = CamGame_New(0, 0, 0);
  mpConvertedCamera = CamGame_New(0, 0, 0);
  for (CamGame* c : {mpBlendCamera, mpLastView, mpConvertedCamera})
    if (c != nullptr) c->cam.type = CAM_EYE_TARGET;
  BuildClassAndGlobal();
}

CutSceneInGameMgr::~CutSceneInGameMgr() {
  DropQueued();
  for (CamGame* c : {mpBlendCamera, mpLastView, mpConvertedCamera})
    if (c != nullptr) CamGame_Delete(c);
}

void CutSceneInGameMgr::Create() {
  if (mpMgr == nullptr) mpMgr = new CutSceneInGameMgr();
}

void CutSceneInGameMgr::Destroy() {
  // Unlocked only while the VM exists and still accepts the object; the pointer is cleared either
  // way.
  if (CutScene_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(CutScene_pClassTable))
    VM::UnlockObject(CutScene_pClassTable);
  CutScene_pClassTable = nullptr;
  delete mpMgr;
  mpMgr = nullptr;
}

int CutSceneInGameMgr::PersonIsIdleCB(void*, PersonSim*) {
  // The manager may have gone while the body went idle.
  if (mpMgr != nullptr) mpMgr->mbPlayerReady = 1;
  return 1;
}

void CutSceneInGameMgr::Start(CutsceneComponent* c) {
  if (mpMgr != nullptr && c != nullptr) mpMgr->StartCutscene(c);
}

void CutSceneInGameMgr::StartCutscene(CutsceneComponent* c) {
  const CutsceneComponentParams& p = c->mParams;
  // Cleared before ForceToIdle, so that a callback made from inside that call is not wiped out.
  mbPlayerReady = 0;
  PersonSim* player = p.playeridle.get() != 0 ? PlayerMgr::GetPersonSim(0) : nullptr;
  if (player != nullptr) {
    player->ForceToIdle(PersonIsIdleCB, this);
  } else {
    mbPlayerReady = 1;
  }
  // A higher priority stops the current cutscene, but this stop is not immediate and leaves
  // mpCutscene set, so the new one is still queued below and UpdateEnding starts it. An equal or
  // lower priority just waits its turn.
  if (mpCutscene != nullptr && static_cast<s32>(p.priority.get()) > static_cast<s32>(mpCutscene->mParams.priority.get()))
    StopCutscene(0, nullptr);
  if (mpCutscene != nullptr) {
    // The queued object is held as the playing one is: it may stream out
    // or be reset while it waits.
    if (c != mpQueued) {
      // The queue's place holds one lock: a newcomer replaces the cutscene waiting there, and
      // asking again for the one already waiting adds no second lock.
      c->GetOwner()->Lock();
      DropQueued();
    }
    mbQueued = 1;
    mpQueued = c;
    return;
  }

  mpCutscene = c;
  c->GetOwner()->Lock();
  mnCameras = c->GetCameras(mapCameras, kMaxCameras);
  // One lock for each camera, even where several share a container; StopCutscene releases them one
  // for one.
  for (int i = 0; i < mnCameras; ++i) mapCameras[i]->GetOwner()->Lock();
  // The actors belong to the cutscene's own container, so the lock above holds them too.
  Component* actors[kMaxActors];
  mnActors = c->GetOwner()->GetAllComponentsByType(ActorComponent::kType, actors, kMaxActors);
  for (int i = 0; i < mnActors; ++i) {
    mapActors[i] = static_cast<ActorComponent*>(actors[i]);
    mapActors[i]->GetReady();
  }
  mbHold = mbSkipRequested = mbBlendingOut = 0;
  mnState = kStarting;
  mfBlendTime = mfBlendOutTime = mfStateTime = 0.0f;
  mpView = nullptr;
  mnLastCamera = 0;
  MusicMgr::mvIsMissionStarted = 0;
  Overlay::SetCutsceneRenderBar(0.0f);
  if (p.startfadeout.get() != 0) SetCutsceneFade(p.startfadecolour.get(), p.startfadetime, 1.0f);
  Overlay::SetHUD(0);
  SetCutsceneHUDShown(static_cast<u8>(p.hud.get() != 0 ? 1 : 0));
}

void CutSceneInGameMgr::DropQueued() {
  CutsceneComponent* queued = mpQueued;
  // The fields are cleared before the release, which can delete the container and must not leave
  // mpQueued pointing into it.
  mbQueued = 0;
  mpQueued = nullptr;
  if (queued != nullptr) queued->GetOwner()->Release();
}

void CutSceneInGameMgr::Stop(int immediate, CutsceneComponent* which) {
  if (mpMgr != nullptr) mpMgr->StopCutscene(immediate, which);
}

void CutSceneInGameMgr::ReleaseSounds() {
  if (!mbSoundsPaused) return;
  mbSoundsPaused = false;
  if (auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->ResumeAllSounds();
}

void CutSceneInGameMgr::StopCutscene(int immediate, CutsceneComponent* which) {
  // A stop that names a cutscene does nothing unless that one is current; null means whichever is.
  if (which != nullptr && which != mpCutscene) return;
  if (mpCutscene == nullptr) {
    if (immediate != 0) DropQueued();
    mnState = kIdle;
    return;
  }
  const CutsceneComponentParams& p = mpCutscene->mParams;
  Overlay::SetCutscenePaused(0);
  // The first stop only begins the fade. UpdateStates calls again when it is complete, and the
  // state kFadingOut then lets the call through to the real stop, as it does for a further stop
  // made meanwhile.
  if (immediate == 0 && p.stopfadeout.get() != 0 && mnState != kFadingOut) {
    SetCutsceneFade(p.stopfadecolour.get(), p.stopfadetime, 1.0f);
    mnState = kFadingOut;
    return;
  }
  if (mbHold != 0) {
    Overlay::EnableDarkenFrame(0, kPauseDarken);
    ReleaseSounds();
  }
  // mpView points at the blend or the converted camera, both of which View overwrites, so the view
  // is copied to serve as the fixed start of the blend back.
  if (p.blendout.get() != 0 && mpView != nullptr && mpLastView != nullptr) {
    mbBlendingOut = 1;
    mfBlendTime = 0.0f;
    mfBlendOutTime = p.blendouttime;
    CamGame_Copy(mpLastView, mpView);
  }
  if (p.barsslide.get() == 0) Overlay::SetCutsceneRenderBar(0.0f);
  // Each camera is switched off before its container is let go: the release
  // can delete the container and the camera with it.
  for (int i = 0; i < mnCameras; ++i) {
    CameraComponent* camera = mapCameras[i];
    ComponentContainer* owner = camera->GetOwner();
    camera->AnimStop();
    camera->TurnOff();
    owner->Release();
  }
  for (int i = 0; i < mnActors; ++i) mapActors[i]->Stop();
  mbHold = mbSkipRequested = 0;
  mpView = nullptr;
  mnCameras = 0;
  if (immediate == 0 && p.stopfadein.get() != 0) SetCutsceneFade(p.stopfadecolour.get(), p.stopfadetime, -1.0f);
  // Without a blend back the view cuts to the player's camera, so the halo trails are due for a
  // reset.
  if (mbBlendingOut == 0) mbTrailsReset = false;
  if (immediate != 0) {
    // An immediate stop (a mission restarts or ends, the title goes) ends
    // the waiting cutscene too: nothing is left to start it later.
    DropQueued();
    // The release comes last because it can delete the component, and with it the parameters that
    // p refers to.
    CutsceneComponent* c = mpCutscene;
    mpCutscene = nullptr;
    mnActors = 0;
    mnState = kIdle;
    c->GetOwner()->Release();
  } else {
    // mpCutscene and mnActors stay set here: UpdateEnding still has to wait for the actors and
    // then release the container.
    mnState = kEnding;
  }
  if (mpCutscene == nullptr) {
    Overlay::SetHUD(1);
    SetCutsceneHUDShown(1);
  }
}

void CutSceneInGameMgr::Update(Input* input1, Input* input2, float dt) {
  if (mpMgr == nullptr) return;
  // Cutscenes run on while the world is frozen.
  if (TimeScale::mvMultiplier == 0.0f) dt = TimeScale::mvUnscaledDelta;
  mpMgr->UpdateStates(input1, input2, dt);
}

void CutSceneInGameMgr::UpdateStates(Input* input1, Input* input2, float dt) {
  switch (mnState) {
    case kStarting: UpdateStarting(dt); break;
    case kPlaying: UpdatePlaying(input1, input2, dt); break;
    case kHeld:
      // Times the wait, so that PassRenderInfoToOverlay can show the late notice after 3 seconds;
      // UpdatePlaying sets it back to 0.
      mfStateTime += dt;
      if (mpCutscene != nullptr && mpCutscene->mnWaiting <= 0) {
        mbHold = 0;
        mnState = kPlaying;
      }
      break;
    case kFadingOut:
      mbHold = 1;
      if (CutsceneFadeAmount() >= 1.0f) StopCutscene(0, mpCutscene);
      break;
    // The ending goes first: when it drops the cutscene with none queued, the bars start to shrink
    // in the same update.
    case kEnding: UpdateEnding(); UpdateTrailsAndBars(dt); break;
    default: break;
  }
  // The blend back to the player's camera runs on after the stop, until
  // its time has passed.
  if (mbBlendingOut != 0 && mnState != kPlaying) {
    mfBlendTime += dt;
    if (mfBlendTime >= mfBlendOutTime) mbBlendingOut = 0;
  }
}

void CutSceneInGameMgr::UpdateStarting(float dt) {
  CutsceneComponent* c = mpCutscene;
  const CutsceneComponentParams& p = c->mParams;
  mbHold = 1;
  // A cutscene started as its world comes in waits for the loading screen
  // to be gone, so that the player sees it from its first frame: its
  // cameras, its actors and their sounds, and its skip prompt start then.
  // The wait is not one the overlay tells the player of.
  if (Overlay::HasFadingTexture()) return;
  mfStateTime += dt;
  bool ready = mbPlayerReady != 0;
  if (p.startfadeout.get() != 0) {
    ready = ready && CutsceneFadeAmount() >= 1.0f;
    if (ready) c->SendFadeOutMessage();
  }
  for (int i = 0; i < mnActors; ++i) {
    // Called outside the && so that every actor's streaming is looked after, even when the player,
    // the fade or an earlier actor is not ready.
    mapActors[i]->CheckRomInstanceStreaming();
    ready = ready && mapActors[i]->IsReady();
  }
  if (!ready || c->mnWaiting > 0) return;
  for (int i = 0; i < mnActors; ++i) mapActors[i]->Start();
  for (int i = 0; i < mnCameras; ++i) mapCameras[i]->GetOwner()->SendMsg(p.camerastartmessage.get(), 0);
  // Only a start without a blend asks for a trail reset here, since the view then cuts.
  if (p.blendin.get() == 0) mbTrailsReset = false;
  mnState = kPlaying;
  MusicMgr::mvIsMissionStarted = 1;
  if (p.startfadein.get() != 0) SetCutsceneFade(p.startfadecolour.get(), p.startfadetime, -1.0f);
  mbHold = 0;
}

void CutSceneInGameMgr::UpdateTrailsAndBars(float dt) {
  if (!mbTrailsReset) {
    HaloMgr::ResetHaloTrailHistory();
    mbTrailsReset = true;
  }
  const bool bars = mpCutscene != nullptr && mpCutscene->mParams.bars.get() != 0;
  if (bars) {
    // Sliding bars move by 1.5 a second: 0.05 in a step of 1/30 second, or about two thirds of a
    // second from 0 to 1.
    Overlay::SetCutsceneRenderBar(mpCutscene->mParams.barsslide.get() != 0 ? BarAmount() + kBarRate * dt : 1.0f);
  } else {
    Overlay::SetCutsceneRenderBar(BarAmount() - kBarRate * dt);
  }
}

void CutSceneInGameMgr::UpdatePlaying(Input* input1, Input* input2, float dt) {
  CutsceneComponent* c = mpCutscene;
  mfStateTime = 0.0f;
  if (c->mnWaiting > 0) {
    mbHold = 1;
    mnState = kHeld;
    return;
  }
  UpdateTrailsAndBars(dt);
  // Set by a press in an earlier update or by SkipPaused; the stop it makes still fades out if the
  // cutscene asks for that.
  if (mbSkipRequested != 0) {
    StopCutscene(0, nullptr);
    return;
  }
  if (c->IsSkippable() != 0) {
    const bool pressed = (input1 != nullptr && (input1->pressed & INPUT_BUTTON_B) != 0) ||
                         (input2 != nullptr && (input2->pressed & INPUT_BUTTON_B) != 0);
    if (pressed) mbSkipRequested = 1;
  }
  if (c->mParams.endwithcameras.get() != 0) {
    // Starts true, so a cutscene with no cameras counts as done at once.
    bool done = true;
    for (int i = 0; i < mnCameras; ++i) done = done && mapCameras[i]->AnimIsDone() != 0;
    if (done) {
      StopCutscene(0, nullptr);
      return;
    }
  }
  // While the player's pause holds, the blend stands still. The sounds are paused once, and
  // mbSoundsPaused records that ReleaseSounds has to resume them.
  if (mbHold == 0) {
    mfBlendTime += dt;
  } else if (!mbSoundsPaused) {
    if (auto* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) {
      sound->PauseAllSounds(1);
      mbSoundsPaused = true;
    }
  }
  if (mbBlendingOut != 0 && mfBlendTime >= mfBlendOutTime) mbBlendingOut = 0;
}

void CutSceneInGameMgr::UpdateEnding() {
  bool done = true;
  for (int i = 0; i < mnActors; ++i) done = done && mapActors[i]->IsDone() != 0;
  if (done) mnActors = 0;
  if (mnActors == 0 && mpCutscene != nullptr) {
    CutsceneComponent* ended = mpCutscene;
    // Cleared before the message goes out, so that a receiver which starts a cutscene does not
    // find the ended one still current. The queue is read after it, and so includes one queued in
    // answer.
    mpCutscene = nullptr;
    ended->SendFinishedMessage();
    CutsceneComponent* queued = mbQueued != 0 ? mpQueued : nullptr;
    mbQueued = 0;
    mpQueued = nullptr;
    // This can delete the ended cutscene, so below its pointer is only compared, not followed. A
    // queued cutscene that is the one just ended is released without being played again.
    ended->GetOwner()->Release();
    if (queued != nullptr) {
      // Started before the queue's hold goes, so the object cannot go between.
      if (queued != ended) StartCutscene(queued);
      queued->GetOwner()->Release();
    }
  }
  if (mpCutscene == nullptr) {
    Overlay::SetHUD(1);
    SetCutsceneHUDShown(1);
    // UpdateTrailsAndBars lowers the bars step by step, and the state turns idle only when the
    // overlay reports exactly 0.
    if (BarAmount() == 0.0f) mnState = kIdle;
  }
}

CamGame* CutSceneInGameMgr::GetCamera() {
  CamGame* view = mpMgr != nullptr ? mpMgr->View() : nullptr;
  // The scene draws from a camera's camera-to-world matrix, which the blend
  // and the converted copies do not carry by themselves.
  if (view != nullptr) CamGame_Mtx(view, &view->proj);
  return view;
}

CamGame* CutSceneInGameMgr::View() {
  const bool current = mpCutscene != nullptr && mnState != kEnding;
  // Null while a cutscene starts, so the player's camera stays in use until the actors and the
  // fade are ready.
  if ((!current || mnState == kStarting) && mbBlendingOut == 0) return nullptr;
  if (mpConvertedCamera == nullptr || mpBlendCamera == nullptr) return nullptr;
  CamGame* player = PlayerMgr::GetNimbraCamera();
  if (current && mnState != kStarting) {
    int live = -1;
    // The first camera showing, in array order, gives the view; when none shows, the last view is
    // kept.
    for (int i = 0; i < mnCameras && live < 0; ++i)
      if (mapCameras[i]->IsShowing() && mapCameras[i]->GetCamGame() != nullptr) live = i;
    if (live < 0) return mpView;
    if (live != mnLastCamera) {
      mnLastCamera = live;
      HaloMgr::ResetHaloTrailHistory();
    }
    CamGame_CopyWithConvert(mpConvertedCamera, mapCameras[live]->GetCamGame());
    const CutsceneComponentParams& p = mpCutscene->mParams;
    // The player's weight falls from 1 to 0: 0.5 seconds into a blend of 2 it is 0.75. The strict
    // comparison also keeps a blend time of 0 from dividing.
    if (p.blendin.get() != 0 && mfBlendTime < p.blendintime && player != nullptr) {
      mpView = mpBlendCamera;
      Interpolate(mpView, mpConvertedCamera, player, 1.0f - mfBlendTime / p.blendintime);
    } else {
      mpView = mpConvertedCamera;
    }
  } else {
    // Blending back from the view the cutscene stopped on (also while the
    // stopped cutscene ends, so the view does not jump to the player's first).
    if (mbBlendingOut == 0 || mpLastView == nullptr) return nullptr;
    CamGame_CopyWithConvert(mpConvertedCamera, mpLastView);
    if (player == nullptr) return mpConvertedCamera;
    // Here the player's weight rises instead: 0.5 seconds into a blend of 2 gives 0.25, and a
    // blend of no length goes straight to the player's view.
    Interpolate(mpBlendCamera, mpConvertedCamera, player,
                mfBlendOutTime > 0.0f ? std::fmin(1.0f, mfBlendTime / mfBlendOutTime) : 1.0f);
    return mpBlendCamera;
  }
  if (mpCutscene->mParams.raycast.get() != 0 && mpView != nullptr) {
    Cam& v = mpView->cam;
    f32 fraction = 1.0f;
    V_t normal{};
    // A hit pulls the look point back to where the ray struck and leaves the eye alone: with the
    // eye at x 0, the look point at x 8 and a fraction of 0.25, it moves to x 2.
    if (HavokPhysics::DoRayCast(&v.eye, &v.look, kRayFilter, &fraction, &normal, nullptr) != 0) {
      v.look = V_t{v.eye.x + fraction * (v.look.x - v.eye.x), v.eye.y + fraction * (v.look.y - v.eye.y),
                   v.eye.z + fraction * (v.look.z - v.eye.z)};
    }
  }
  return mpView;
}

// Narrower than IsCurrent: during the ending the cameras have been let go, so this gives 0 while
// the cutscene is still current.
int CutSceneInGameMgr::IsPlaying() {
  if (mpMgr == nullptr || mpMgr->mpCutscene == nullptr) return 0;
  for (int i = 0; i < mpMgr->mnCameras; ++i)
    if (mpMgr->mapCameras[i]->IsShowing()) return 1;
  return mpMgr->mnState == kStarting ? 1 : 0;
}

int CutSceneInGameMgr::IsWeaponsDisabled() {
  return mpMgr != nullptr && mpMgr->mpCutscene != nullptr && mpMgr->mpCutscene->mParams.isweaponsdisabled.get() != 0
             ? 1
             : 0;
}

int CutSceneInGameMgr::IsPlayerControl() {
  if (mpMgr == nullptr || mpMgr->mpCutscene == nullptr) return 1;
  return mpMgr->mpCutscene->mParams.isplayercontrol.get() != 0 ? 1 : 0;
}

void CutSceneInGameMgr::DoPause() {
  CutSceneInGameMgr* m = mpMgr;
  if (m == nullptr) return;
  m->mbHold = m->mbHold != 0 ? 0 : 1;
  Overlay::SetCutscenePaused(m->mbHold);
  if (m->mbHold != 0) {
    System_StopRumbling();
    Overlay::EnableDarkenFrame(1, kPauseDarken);
    for (int player = 0; player < 2; ++player) {
      // The cursor's setting is saved before it is switched off, so that the resume below can put
      // it back.
      m->mabCursorEnable[player] = static_cast<u8>(Overlay::GetCursorEnable(player));
      Overlay::SetCursorEnable(player, 0, 0);
    }
  } else {
    Overlay::EnableDarkenFrame(0, kPauseDarken);
    for (int player = 0; player < 2; ++player) Overlay::SetCursorEnable(player, m->mabCursorEnable[player], 0);
    m->ReleaseSounds();
  }
}

bool CutSceneInGameMgr::SkipPaused() {
  CutSceneInGameMgr* m = mpMgr;
  // The starting, held and fading states set mbHold as well; only together with kPlaying does it
  // mean the player's pause.
  if (m == nullptr || m->mpCutscene == nullptr || m->mbHold == 0 || m->mnState != kPlaying) return false;
  if (m->mpCutscene->IsSkippable() == 0) return false;
  // DoPause toggles, and mbHold is known to be set, so this call resumes.
  DoPause();
  m->mbSkipRequested = 1;
  return true;
}

void CutSceneInGameMgr::PassRenderInfoToOverlay() {
  const CutSceneInGameMgr* m = mpMgr;
  int flags = 0;
  if (m != nullptr && m->mpCutscene != nullptr) {
    const int skip = m->mpCutscene->IsSkippable() != 0 ? 1 : 0;
    flags = skip;
    if (m->mbHold != 0) {
      // 1 is the skip prompt, 8 the notice of a long wait and 4 the player's pause. A skippable
      // cutscene held for 3.5 seconds gives 9, and a paused one gives 5.
      if (m->mfStateTime > kLateNotice) {
        flags = 8 | skip;
      } else if (m->mnState == kPlaying) {
        flags = 4 | skip;
      }
    }
  }
  Overlay::SetCutsceneRenderFlag(flags);
}
