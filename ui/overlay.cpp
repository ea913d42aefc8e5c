// The overlay's object, its frame update and its states: the modal script
// menu (2), the game lock (5), the profile reload (4), pausing, cursors,
// movies and the deferred registrations.
#include "ui/overlay.h"

#include <algorithm>
#include <cstring>

#include "core/descmgr.h"
#include "core/input.h"
#include "core/menuwatch.h"
#include "host/os.h"
#include "core/snipsys_wii.h"
#include "player/inputmgr.h"
#include "render/moviewii.h"
#include "render/underwatereffect.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/musicmgr.h"
#include "sound/soundmgr.h"
#include "stream/blockheap.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/stream_mem_alloc.h"
#include "stream/streammgr.h"
#include "stream/texromstr.h"
#include "ui/buttonelement.h"
#include "ui/elementclass.h"
#include "ui/overlaydesc.h"
#include "ui/overlayelement.h"
#include "ui/overlayhooks.h"
#include "ui/subtitlemgr.h"

Overlay* Overlay::mpOverlay = nullptr;

namespace {

int One() { return 1; }
int OneArg(int) { return 1; }
void Nothing() {}
int English() { return 0; }

// Without a game: a profile reload steps straight through.
OverlayGameHooks sHooks{One, One, One, OneArg, One, Nothing, English};

// The city memory may be lent only once the city has everything it asked
// for; without a city none of it is in use.
bool IsCityLoaded() {
  const CityMgr* city = CityMgrPub_GetCityMgr();
  return city == nullptr || city->IsCityLoaded() != 0;
}

void ResumeSounds() {
  if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->ResumeAllSounds();
}

}  // namespace

void Overlay_SetGameHooks(const OverlayGameHooks& hooks) { sHooks = hooks; }
const OverlayGameHooks& Overlay_GetGameHooks() { return sHooks; }

// ---- Life ----

void Overlay::Create(int (*gameLockCheck)()) {
  if (mpOverlay == nullptr) mpOverlay = new Overlay(gameLockCheck);
}

void Overlay::Destroy() {
  delete mpOverlay;
  mpOverlay = nullptr;
}

Overlay::Overlay(int (*gameLockCheck)()) : mpfnGameLockCheck(gameLockCheck) {
  // The overlay is reachable from here on: the class table and elements
  // made while it is being built may ask for it.
  mpOverlay = this;
  InputMgr::SetSecondPadCheck(&Overlay::IsSecondPlayerMenu);
  gFreezeFrameBuffer.Create();
  InitOverlayClassTable();
  PublishScriptGlobal();
}

Overlay::~Overlay() {
  InputMgr::SetSecondPadCheck(nullptr);
  FreeHBMBanIcon();
  FreeContinuePrompt();
  for (TexRomStr** t : {&mpFadeTexTop, &mpFadeTexBottom, &mpTitleTop, &mpTitleBottom, &mpTitleCenter,
                        &mpSkipPromptTexture}) {
    if (*t != nullptr) (*t)->Delete(0);
    *t = nullptr;
  }
  delete mpMovie;
  mpMovie = nullptr;
  if (mpUnderwaterEffect != nullptr) UnderwaterEffect::Destroy();
  mpUnderwaterEffect = nullptr;
  if (mbMovieSoundsPaused) ResumeSounds();
  for (int layer = 0; layer < kNumLayers; ++layer) {
    for (int i = 0; i < manLayerCount[layer]; ++i) delete mapLayers[layer][i];
    manLayerCount[layer] = 0;
  }
  for (int i = 0; i < mnButtons; ++i) delete mapButtons[i];
  mnButtons = 0;
  for (int i = 0; i < mnPending; ++i) delete mapPending[i];
  mnPending = 0;
  mnStreamed = 0;
  DeleteRemovedInPass();
  // Every script function the overlay holds is let go (a machine already
  // torn down took its objects with it).
  if (VM::IsCreated()) {
    ClearFunctions();
    for (VM::VMObject** slot : {&mpLockRunFn, &mpLockDoneFn, &mpTextureReadyCB, &mpFadeOutCB, &mpFadeInCB,
                                &mpMovieDoneCB, &mIris.callback}) {
      HoldFunction(slot, nullptr);
    }
  }
  gFreezeFrameBuffer.Destroy();
  if (mpOverlay == this) mpOverlay = nullptr;
  System_SetMouseButtonsForMenus(0);
  ReleaseOverlayClassTable();
  ElementClass_ReleaseAll();
}

void Overlay::HoldFunction(VM::VMObject** slot, VM::VMObject* fn) {
  if (fn != nullptr) VM::LockObject(fn);
  if (*slot != nullptr && VM::IsCreated() && VM::CheckObject(*slot) != nullptr) VM::UnlockObject(*slot);
  *slot = fn;
}

void Overlay::CallHeldOnce(VM::VMObject** slot) {
  VM::VMObject* fn = *slot;
  *slot = nullptr;
  if (fn == nullptr) return;
  DScriptMgr::Call(fn, 0, -1);
  if (VM::CheckObject(fn) != nullptr) VM::UnlockObject(fn);
}

void Overlay::Flush() {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  ClearFrameBufferEffects();
  o->mbFading = 0;
  HoldFunction(&o->mpFadeOutCB, nullptr);
  HoldFunction(&o->mpFadeInCB, nullptr);
  o->mfFadeAmount = o->mfFadeRate = o->mfFadeHold = 0;
  o->ResetIris();
}

void Overlay::ResetIris() {
  mIris.ReleaseCallback();
  mIris = OverlayIris{};
}

// ---- Function stack ----

bool Overlay::PushFunction(VM::VMObject* fn) {
  if (mnFunctions >= kMaxFunctions) {
    VM::Error("Syntax Error: overlay:pushfunction - Too many functions pushed!!!\n");
    return false;
  }
  VM::LockObject(fn);
  mapFunctions[mnFunctions++] = fn;
  return true;
}

bool Overlay::PopFunction() {
  if (mnFunctions <= 0) {
    VM::Error("Error, overlay:popfunction - Function call stack is currently empty\n");
    return false;
  }
  VM::VMObject* fn = mapFunctions[--mnFunctions];
  mapFunctions[mnFunctions] = nullptr;
  if (VM::CheckObject(fn) != nullptr) VM::UnlockObject(fn);
  return true;
}

void Overlay::ClearFunctions() {
  while (mnFunctions > 0) PopFunction();
}

void Overlay::CallWithInput(VM::VMObject* fn, Input* in, float dt) {
  if (fn == nullptr || VM::CheckObject(fn) == nullptr) return;
  const int base = VM::mnSafeStackIndex;
  VM::VMObject* table = in != nullptr ? InputMgr::GetScriptInput(in) : nullptr;
  if (table != nullptr)
    VM::SetTable(&VM::mpStack[base], table);
  else
    VM::SetNil(&VM::mpStack[base]);
  VM::SetNumber(&VM::mpStack[base + 1], dt);
  VM::Call(fn, base, 2, -1);
}

// ---- Queries and switches ----

int Overlay::IsPaused() {
  const Overlay* o = mpOverlay;
  if (o == nullptr) return 0;
  if (o->mnState == STATE_GAME_LOCK) return 1;
  if (o->mnState == STATE_MENU || o->mpMovie != nullptr) return o->mbPauseGame ? 1 : 0;
  return (o->mnCutsceneFlags & 0x02) ? 1 : 0;
}

int Overlay::IsSoundPaused() { return mpOverlay != nullptr ? mpOverlay->mbPauseSound : 0; }

void Overlay::StartBadStreaming() {
  if (mpOverlay != nullptr) mpOverlay->mnState = STATE_BAD_STREAMING;
}

void Overlay::EndBadStreaming() {
  if (mpOverlay != nullptr) mpOverlay->mnState = STATE_NORMAL;
}

// An extra lowering would leave the count below 0 and keep elements and
// fades frozen for good: the count stops at 0.
void Overlay::SetSystemCondition(int on) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  if (on) {
    ++o->mnSystemCondition;
  } else if (o->mnSystemCondition > 0) {
    --o->mnSystemCondition;
  } else {
    OSReport("Overlay: a system condition was lowered that was not raised\n");
  }
}

bool Overlay::IsCutscenePaused() { return mpOverlay != nullptr && (mpOverlay->mnCutsceneFlags & 0x02) != 0; }

void Overlay::SetCutscenePaused(int on) {
  if (mpOverlay == nullptr) return;
  if (on)
    mpOverlay->mnCutsceneFlags |= 0x02;
  else
    mpOverlay->mnCutsceneFlags &= static_cast<u8>(~0x02);
}

void Overlay::SetCutsceneRenderFlag(int flags) {
  if (mpOverlay == nullptr) return;
  mpOverlay->mnCutsceneFlags = static_cast<u8>((flags & ~0x02) | (mpOverlay->mnCutsceneFlags & 0x02));
}

void Overlay::SetCutsceneRenderBar(float amount) {
  if (mpOverlay != nullptr) mpOverlay->mfBarAmount = std::clamp(amount, 0.0f, 1.0f);
}

void Overlay::EnableDarkenFrame(int on, float alpha) {
  if (mpOverlay == nullptr) return;
  mpOverlay->mbDarkenFrame = on ? 1 : 0;
  mpOverlay->mfDarkenAlpha = alpha;
}

void Overlay::SetHUD(int mode) {
  Overlay* o = mpOverlay;
  if (o == nullptr || mode == o->mnHUDMode) return;
  if (mode == 1) {
    DScriptMgr::DelayedCall(0xBF61C362u, 0, 0);
    DScriptMgr::DelayedCall(0x81A1D13Eu, 0, 0);
  } else {
    DScriptMgr::DelayedCall(0x3D8BDA42u, 0, 0);
    DScriptMgr::DelayedCall(0xF2B5D63Eu, 0, 0);
  }
  o->mnHUDMode = static_cast<u8>(mode);
}

void Overlay::SetCursorEnable(int player, int on, int style) {
  Overlay* o = mpOverlay;
  if (o == nullptr || player < 0 || player > 1) return;
  if (on && !o->mabCursorOn[player]) RestPointers();
  o->mabCursorOn[player] = on ? 1 : 0;
  o->mabPointerSwitch[player] = 1;
  // Player 1's cursor is the mouse's: while it is on, a drag with the left
  // button is the menu's, not an orbit of the debug camera behind it.
  if (player == 0) System_SetMouseButtonsForMenus(on);
  o->mnCursorStyle = static_cast<s8>(on ? style : 0);
}

int Overlay::GetCursorEnable(int player) {
  if (mpOverlay == nullptr || player < 0 || player > 1) return 0;
  return mpOverlay->mabCursorOn[player];
}

void Overlay::SetMessageDisplay(MessageDisplay* display) {
  if (mpOverlay != nullptr) mpOverlay->mpMessageDisplay = display;
}

// ---- Modal menus ----

int Overlay::RunUser(unsigned fnId, int pauseGame, int pauseSound, int player) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return 0;
  const VM::VarType* global = VM::GetVar(fnId);
  VM::VMObject* fn = global != nullptr ? VM::GetFunction(global) : nullptr;
  if (fn == nullptr) {
    VM::Error("user function is invalid or not found");
    return 0;
  }
  // Not over a menu, nor over the profile reload a menu asked for.
  if (IsMenuModal() != 0) return 0;
  o->mnMenuPlayer = player;
  o->mnState = STATE_MENU;
  o->mbPauseGame = pauseGame ? 1 : 0;
  o->mbPauseSound = pauseSound;
  RestPointers();
  VM::Call(fn, VM::mnSafeStackIndex, 0, -1);
  return 1;
}

void Overlay::ExitRunUser(VM::VMObject* exitFn) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  if (o->mnState != STATE_MENU) OSReport("Overlay::ExitRunUser() : exit from invalid state\n");
  if (exitFn != nullptr) VM::Call(exitFn, VM::mnSafeStackIndex, 0, -1);
  o->mnMenuPlayer = 0;
  o->mnRequestedState = STATE_NORMAL;
  // The button that closed the menu must not reach the game.
  for (Input* pad : {Sys_Input1, Sys_Input2, Sys_Input3, Sys_Input4}) {
    if (pad == nullptr) continue;
    Input_Clear(pad);
    Input_ClearEdge(pad);
  }
  o->mbPauseGame = 0;
  o->mbPauseSound = 0;
}

int Overlay::IsMenuModal() {
  const Overlay* o = mpOverlay;
  if (o == nullptr) return 0;
  return o->mnState == STATE_MENU || (o->mnState == STATE_PROFILE && o->mnPreviousState == STATE_MENU) ? 1 : 0;
}

// A menu the second player opened is worked by both players: the input
// manager writes both remotes' buttons into the one script table while this
// holds, and the menu reads it through either record.
int Overlay::IsSecondPlayerMenu() {
  const Overlay* o = mpOverlay;
  return o != nullptr && o->mnState == STATE_MENU && o->mnMenuPlayer == 1 ? 1 : 0;
}

void Overlay::UpdateStateMenu(Input* input, float dt) {
  if (input != nullptr) input->flags |= INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR;
  // Player 1's stick moves the second player's menu too.
  if (mnMenuPlayer == 1 && Sys_Inputs != nullptr) Sys_Inputs->flags |= INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR;
  if (mnFunctions > 0) {
    CallWithInput(mapFunctions[mnFunctions - 1], input, dt);
  } else if (mpTextureReadyCB == nullptr) {
    ExitRunUser(nullptr);
  }
  UpdateEffectRecords(dt);
}

void Overlay::UpdateNormal(float dt) {
  mIris.Update(dt);
  if (mfFadeRate == 0.0f) {
    const float in = mpDesc != nullptr ? mpDesc->inrate.get() : 2.0f;
    const float out = mpDesc != nullptr ? mpDesc->outrate.get() : -2.0f;
    mfMessageRate = mbMessageShown ? in : out;
    mfMessageLevel = std::clamp(mfMessageLevel + mfMessageRate * dt, 0.0f, 1.0f);
  }
  UpdateEffectRecords(dt);
}

// ---- Game lock ----
//
// step 0: waits for idle streaming, a loaded city and the lock check
// step 1: moves on
// step 2: waits until no delayed delete is left
// step 3: borrows city memory and lays the "TempMov" heap in it
// step 4: runs the script phase (run function once, then the function stack)
// step 5: forgets the heap, new streams go into the borrowed memory
// step 6: gives the memory back (until the displaced data is read again)
// step 7: waits a second and for streaming to settle, then ends the lock
// step 8: nothing

void Overlay::AbandonGameLock() {
  VM::VMObject* done = mpLockDoneFn;
  if (done != nullptr) VM::LockObject(done);  // kept alive through the call
  HoldFunction(&mpLockRunFn, nullptr);
  HoldFunction(&mpLockDoneFn, nullptr);
  mnGameLockStep = 0;
  mpLockHeap = nullptr;
  mnState = STATE_NORMAL;
  if (done != nullptr) {
    VM::Call(done, VM::mnSafeStackIndex, 0, -1);
    VM::UnlockObject(done);
  }
  ResumeSounds();
}

void Overlay::UpdateStateGameLock(Input* in1, Input* in2, float dt) {
  for (Input* in : {in1, in2}) {
    if (in != nullptr) in->flags |= INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR;
  }
  switch (mnGameLockStep) {
    case 0:
      if (StreamMgr::isIdle() && IsCityLoaded()) {
        if (mpfnGameLockCheck != nullptr && mpfnGameLockCheck())
          mnGameLockStep = 1;
        else
          ++mnLockCheckFailures;
      }
      break;
    case 1:
      mnGameLockStep = 2;
      break;
    case 2:
      if (StreamMgr::FlushDelayedDelete() == 0) mnGameLockStep = 3;
      break;
    case 3: {
      void* block = StreamMgr::LockCityMemory(mnLockMemory, mnLockNewEntries, mnLockPoolSize);
      Heap* heap = block != nullptr ? Heap_NewInPlace(block, mnLockMemory, "TempMov") : nullptr;
      if (heap == nullptr) {
        // Nothing was lent: the lock cannot run its script phase.
        OSReport("Overlay: the game lock could not borrow %u bytes of city memory; the lock is abandoned\n",
                 mnLockMemory);
        if (block != nullptr) StreamMgr::UnlockCityMemory();
        AbandonGameLock();
        return;
      }
      mpLockHeap = heap;
      mnGameLockStep = 4;
      break;
    }
    case 4: {
      Input* in = mnMenuPlayer == 1 ? in2 : in1;
      if (mnMenuPlayer == 1 && in2 == nullptr) {
        mnGameLockStep = 5;
        break;
      }
      if (mpLockRunFn != nullptr) {
        VM::VMObject* run = mpLockRunFn;
        mpLockRunFn = nullptr;  // cleared before the call, so the call may start another lock
        CallWithInput(run, in, dt);
        if (VM::CheckObject(run) != nullptr) VM::UnlockObject(run);
      } else if (mnFunctions > 0) {
        CallWithInput(mapFunctions[mnFunctions - 1], in, dt);
      }
      if (mpLockRunFn == nullptr && mnFunctions == 0) mnGameLockStep = 5;
      break;
    }
    case 5:
      // A movie made in the borrowed memory plays out before it goes back.
      if (mpMovie != nullptr && mbMovieInLockHeap) break;
      mpLockHeap = nullptr;
      mfTimer = 0;
      if (StreamMgrMemory* memory = StreamMgr::GetMemory()) memory->SetStreamIntoLockedMemory(1);
      mnGameLockStep = 6;
      break;
    case 6:
      if (StreamMgr::UnlockCityMemory() != 0) mnGameLockStep = 7;
      break;
    case 7:
      if (mfTimer <= 1.0f) {
        mfTimer += dt;
        break;
      }
      if (StreamMgr::isIdle() && mnPending == 0 && StreamMgr::FlushDelayedDelete() == 0) {
        VM::VMObject* done = mpLockDoneFn;
        mpLockDoneFn = nullptr;
        mnGameLockStep = 8;
        mnState = STATE_NORMAL;
        if (done != nullptr) {
          VM::Call(done, VM::mnSafeStackIndex, 0, -1);
          if (VM::CheckObject(done) != nullptr) VM::UnlockObject(done);
        }
        ResumeSounds();
      }
      break;
    default:
      break;
  }
}

// ---- Profile reload ----
//
// step 0: waits for the memory card's loading status (the loading profile)
//         or new-game status (any other)
// step 1: loads the global save when the save status is good
// step 2: waits until the game state is idle, then cancels the global load
// step 3, 4: back to the state before the reload

void Overlay::UpdateStateProfileLoad(Input*, float) {
  switch (mnProfileStep) {
    case 0:
      if (mnProfileId == kLoadingProfileId ? sHooks.mcStatusLoading() : sHooks.mcStatusNewGame()) mnProfileStep = 1;
      break;
    case 1:
      if (sHooks.isSaveStatusOK()) sHooks.mcLoadGlobal(1);
      mnProfileStep = 2;
      break;
    case 2:
      if (sHooks.isIdle()) {
        sHooks.cancelGlobal();
        mnProfileStep = 3;
      }
      break;
    case 3:
      mnProfileStep = 4;
      mnState = mnPreviousState;
      break;
    default:
      mnState = mnPreviousState;
      break;
  }
}

// ---- Cursors ----

// Whether each player's pointer moved in this frame is the pad's own (read
// with the pad, core/menurule.h); a frame without a pad (a controller's
// screen is up) moves nothing.
void Overlay::UpdatePointerMove(int player, const Input* in) {
  mabPointerMoved[player] = in != nullptr ? in->pointerMove.moved : 0;
}

void Overlay::RestPointers() {
  for (Input* pad : {Sys_Inputs, Sys_Input1, Sys_Input2}) {
    if (pad != nullptr) pad->pointerMove.Rest();
  }
}

void Overlay::UpdateCursor(int player, Input* in, float dt) {
  if (in == nullptr) {
    mafPointerX[player] = mafPointerY[player] = -1;
    return;
  }
  if (in->pointerValid) {
    mabPointerOnScreen[player] = 1;
    mafCursorAlpha[player] = std::min(mafCursorAlpha[player] + dt, 1.0f);
  } else {
    mabPointerOnScreen[player] = 0;
    mafCursorAlpha[player] = std::max(mafCursorAlpha[player] - dt, 0.0f);
  }
  if (mabCursorOn[player]) {
    if (mabPointerSwitch[player]) {
      System_TurnWiiPointerOn(in);
      mabPointerSwitch[player] = 0;
    }
    mafPointerX[player] = 640.0f * (1.0f + in->pointerX) * 0.5f;
    mafPointerY[player] = 480.0f * (in->pointerY - 1.0f) / -2.0f;
  } else {
    if (mabPointerSwitch[player]) {
      System_TurnWiiPointerOff(in);
      mabPointerSwitch[player] = 0;
    }
    mafPointerX[player] = mafPointerY[player] = -1;
  }
}

// ---- Movies ----

void Overlay::PlayMovie(const char* name) {
  Overlay* o = mpOverlay;
  if (o == nullptr || name == nullptr) return;
  const bool retry = name == o->mzQueuedMovie;
  if (!retry) o->mnMovieStartFailures = 0;
  if (!o->mbMovieSoundsPaused) {
    if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::Instance()) sound->PauseAllSounds(1);
    o->mbMovieSoundsPaused = 1;
  }
  MusicMgr::mvIsMissionStarted = 0;
  MusicMgr::Flush(0);
  // The movie's memory: the stream block heap in a menu, the borrowed heap
  // in a game lock; anywhere else the stream block heap, or the current heap
  // when there is none.
  Heap* heap = o->mnState == STATE_MENU ? BlockHeap::GetHeapPointer() : o->mpLockHeap;
  if (heap == nullptr) heap = BlockHeap::GetHeapPointer();
  if (heap != nullptr) Mem_SetHeap(heap);
  CMovie* movie = Movie_New(name, 640, 480, 0, 0, 1, 1, 0, 0, 640, 480, sHooks.language());
  if (movie != nullptr && movie->failed) {
    delete movie;
    movie = nullptr;
  }
  if (heap != nullptr) Mem_SetHeap(nullptr);
  delete o->mpMovie;
  o->mpMovie = movie;
  o->mbMovieInLockHeap = movie != nullptr && heap != nullptr && heap == o->mpLockHeap ? 1 : 0;
  if (movie != nullptr) {
    o->mnMovieStartFailures = 0;
    if (o->mnMovieSubtitleId != 0) {
      SubtitleMgr::SetMayUpdate(1);
      SubtitleMgr::Start(o->mnMovieSubtitleId);
    }
    return;
  }
  // Tried again on the next updates (a disc error may have stopped it), a
  // few times: a movie that is not on the disc would hold the game for good.
  if (++o->mnMovieStartFailures >= kMovieStartTries) {
    OSReport("Overlay: the movie %s cannot be played after %d tries; it is skipped\n", name, kMovieStartTries);
    o->mzQueuedMovie[0] = '\0';
    o->mnMovieStartFailures = 0;
    o->FinishMovie();
    return;
  }
  if (!retry) {
    std::strncpy(o->mzQueuedMovie, name, sizeof o->mzQueuedMovie - 1);
    o->mzQueuedMovie[sizeof o->mzQueuedMovie - 1] = '\0';
    if (o->mnState != STATE_MENU) OSReport("Movie restore %s\n", name);
  }
}

void Overlay::FinishMovie() {
  CallHeldOnce(&mpMovieDoneCB);
  SubtitleMgr::Stop();
  if (mbMovieSoundsPaused) {
    ResumeSounds();
    mbMovieSoundsPaused = 0;
  }
  MusicMgr::mvIsMissionStarted = 1;
}

// ---- Deferred registrations ----

DeferredOverlayRegisterDFun& DeferredOverlayRegisterDFun::Instance() {
  static DeferredOverlayRegisterDFun registrar;
  return registrar;
}

bool DeferredOverlayRegisterDFun::RegisterDFun(const char* name, const char* qualifiedName, int argc,
                                               VM::NativeFunction fn, void* userdata) {
  if (Overlay::mpOverlay != nullptr) {
    Overlay::RegisterDFun(name, qualifiedName, argc, fn, userdata);
    return true;
  }
  if (mnCount >= kMaxEntries) {
    OSReport("Overlay: no room to keep the registration of %s\n", name != nullptr ? name : "?");
    return false;
  }
  maEntries[mnCount++] = {name, qualifiedName, argc, fn, userdata};
  return true;
}

bool DeferredOverlayRegisterDFun::ApplyLast() {
  if (mnCount == 0 || Overlay::mpOverlay == nullptr) return false;
  const Entry e = maEntries[--mnCount];
  Overlay::RegisterDFun(e.name, e.qualifiedName, e.argc, e.fn, e.userdata);
  return true;
}

// ---- The frame ----

void Overlay::Update(Input* in1, Input* in2, float dt) {
  Overlay* o = mpOverlay;
  if (o == nullptr) return;
  ++o->mnUpdates;
  o->UpdatePointerMove(0, in1);
  o->UpdatePointerMove(1, in2);
  o->mapButtonInputs[0] = in1;
  o->mapButtonInputs[1] = in2;
  o->mnControllers = 0;
  for (Input* pad : {Sys_Input1, Sys_Input2}) {
    if (pad != nullptr && pad->connected) ++o->mnControllers;
  }
  if (o->mnRequestedState >= 0) {
    o->mnPreviousState = o->mnState;
    o->mnState = o->mnRequestedState;
    o->mnRequestedState = -1;
  }
  if (o->mpDesc != nullptr && o->mnEffectRecords != 0) {
    o->UpdateCursor(0, in1, dt);
    o->UpdateCursor(1, in2, dt);
    if (o->mnSystemCondition > 0 || o->mbConditionChanged) {
      o->mbConditionChanged = 0;
      if (o->mnState == STATE_NORMAL) o->UpdateNormal(dt);
    } else {
      if (o->mpMovie != nullptr) {
        o->mpMovie->Update(in1, 1, dt);
        if (o->mpMovie->isDone() && StreamMgr::isIdle()) {
          delete o->mpMovie;
          o->mpMovie = nullptr;
          o->mbMovieInLockHeap = 0;
          o->FinishMovie();
        }
      }
      if (o->mzQueuedMovie[0] != '\0') {
        PlayMovie(o->mzQueuedMovie);
        if (o->mpMovie != nullptr) o->mzQueuedMovie[0] = '\0';
      }
      switch (o->mnState) {
        case STATE_START:
          o->mnState = STATE_NORMAL;
          break;
        case STATE_NORMAL:
          o->UpdateNormal(dt);
          break;
        case STATE_MENU:
          o->UpdateStateMenu(o->mnMenuPlayer == 1 ? in2 : in1, dt);
          break;
        case STATE_BAD_STREAMING:
          break;
        case STATE_PROFILE:
          o->UpdateStateProfileLoad(in1, dt);
          break;
        default:
          o->UpdateStateGameLock(in1, in2, dt);
          break;
      }
    }
  } else {
    if (o->mpDesc == nullptr)
      o->mpDesc = static_cast<OverlayDesc*>(DescMgr::FindID(static_cast<int>(kOverlayDescTypeId),
                                                            static_cast<int>(kOverlayDescTypeId)));
    if (o->mnEffectRecords == 0)
      o->mnEffectRecords = DescMgr::FindAllByType(static_cast<int>(kEffectDescTypeId),
                                                  reinterpret_cast<void**>(o->mapEffectRecords), kMaxEffectRecords);
    if (o->mnState == STATE_MENU) o->UpdateStateMenu(o->mnMenuPlayer == 1 ? in2 : in1, dt);
    // A profile reload asked for by a menu finishes here too: a disc without
    // effect records would otherwise keep the overlay in it, its menu dead.
    if (o->mnState == STATE_PROFILE) o->UpdateStateProfileLoad(in1, dt);
  }
  if (o->mpDesc != nullptr && o->mnCursorStyle == -1) {
    o->mnCursorStyle = 0;
    o->manCursorTex1[0] = o->mpDesc->p1tex1.get();
    o->manCursorTex1[1] = o->mpDesc->p2tex1.get();
    o->manCursorTex2[0] = o->mpDesc->p1tex2.get();
    o->manCursorTex2[1] = o->mpDesc->p2tex2.get();
    o->mfCursorSize = o->mpDesc->cursorsize.get();
    System_TurnAllWiiPointersOff();
  }
  while (DeferredOverlayRegisterDFun::Instance().ApplyLast()) {
  }
  const int paused = IsPaused() || o->mnSystemCondition != 0;
  o->UpdateElements(in1, dt, paused);
  IsPreloadFinished();
  if (o->mpUnderwaterEffect != nullptr) o->mpUnderwaterEffect->Update(dt);
  if (o->mnSystemCondition == 0) o->UpdateFading(dt);
  o->mfTimer += dt;
  if (o->mabCursorOn[0] || o->mabCursorOn[1]) o->UpdateButtons(in1, in2, dt);
  // Every menu of the frame has judged its presses and lit its rows.
  MenuWatch_Get().EndFrame();
}
