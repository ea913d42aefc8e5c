// The script table "overlay": the functions that drive the overlay's
// states, menus, game locks, switches, screen effects, fades, the iris and
// movies. Every function first checks that the overlay exists (the stubs
// excepted) and then the kind of each argument; a wrong kind is reported
// and the function goes on with the value it finds, except where going on
// would be unsafe (a missing overlay, a player or layer out of range).
#include <cstdio>

#include "core/input.h"
#include "host/os.h"
#include "core/snipsys_wii.h"
#include "render/gl/effectbuffer.h"
#include "render/underwatereffect.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "stream/stream_mem_alloc.h"
#include "stream/streammgr.h"
#include "ui/overlay.h"
#include "ui/overlay_addelement.h"
#include "ui/overlay_menuwatch.h"
#include "ui/overlaydesc.h"
#include "ui/overlay_savegame.h"
#include "ui/scriptargs.h"

// The class table behind the script global "overlay", null while it is not built.
// InitOverlayClassTable creates and locks it, ReleaseOverlayClassTable gives it up, and
// PublishScriptGlobal makes the object that scripts see from it.
VM::VMObject* Overlay_pClassTable = nullptr;

namespace {

using uiscript::Is;
using uiscript::Num;
using uiscript::Word;

// A fade of no time completes at the next step.
constexpr float kInstantRate = 1.0e9f;

// The common entry check of the functions below. A caller that gets null must leave the overlay
// alone; the error is already reported, so it adds none of its own.
Overlay* Get() {
  Overlay* o = Overlay::mpOverlay;
  if (o == nullptr) VM::Error("Error, overlay doesn't exist\n");
  return o;
}

// A number argument as an integer, saturating (any number a script passes).
using VM::Int;

// Reports and returns, so a failed check does not stop the caller; code after it must still cope
// with the bad value. The message goes through "%s" so that a percent sign in it is not read as a
// format.
void Check(bool ok, const char* message) {
  if (!ok) VM::Error("%s", message);
}

// Turns a duration into progress per unit of time: 0.5 gives 2, and 4 gives 0.25. Zero and
// negative times take the instant rate, which also avoids a division by zero.
float Rate(float time) { return time > 0.0f ? 1.0f / time : kInstantRate; }

// ---- States, menus, locks and switches ----

void DEnterGameLock(int n, int) {
  // entergamelock(run, done, memory, newentries, poolsize) only stores the request and its
  // parameters. mnState is not changed here, so isgamelock keeps answering by the current state
  // until the overlay takes up mnRequestedState.
  Overlay* o = Get();
  if (o == nullptr) return;
  Check(o->mpfnGameLockCheck != nullptr, "fail : mpfnGameLockCheck\n");
  if (o->mnState != Overlay::STATE_NORMAL) {
    OSReport("Error, overlay must be in normal state\n");
    VM::Error("entergamelock() : must be in normal state\n");
  }
  VM::VMObject* run = VM::Function(n, 1);
  Check(run != nullptr, "entergamelock() : invalid run function\n");
  const u32 memory = VM::U32(n, 3);
  Check(memory % 4 == 0, "entergamelock() : not 4 byte aligned size\n");
  o->mnLockMemory = memory;
  // Kept signed, unlike the two sizes around it, so a negative count from the script survives.
  o->mnLockNewEntries = static_cast<s32>(Word(n, 4));
  o->mnLockPoolSize = VM::U32(n, 5);
  // Both functions are stored through HoldFunction, as every callback kept in the overlay is, and
  // not by plain assignment; the done function is optional and is not checked.
  Overlay::HoldFunction(&o->mpLockRunFn, run);
  Overlay::HoldFunction(&o->mpLockDoneFn, VM::Function(n, 2));
  // The step and the failure count start from zero, so nothing from an earlier lock carries over
  // into this one.
  o->mnGameLockStep = 0;
  o->mnLockCheckFailures = 0;
  o->mnRequestedState = Overlay::STATE_GAME_LOCK;
}

void DUseExtendedMem(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  Check(o->mnState == Overlay::STATE_GAME_LOCK, "useextendedmem() : only allowed in gamelock\n");
  // The stream manager may have no memory object, in which case the request is dropped without an
  // error.
  if (StreamMgrMemory* memory = StreamMgr::GetMemory()) memory->SetStreamIntoLockedMemory(Word(n, 1) != 0);
}

void DIsGameLock(int, int r) {
  if (Overlay* o = Get()) VM::ReturnBool(r, o->mnState == Overlay::STATE_GAME_LOCK);
}

void DIsStreamedLoading(int, int r) {
  // Answers the reverse of the preload test: true as long as the preload is still running.
  if (Get() != nullptr) VM::ReturnBool(r, !Overlay::IsPreloadFinished());
}

// A stub that needs no overlay: it reports an error on each call and changes nothing.
void DEnableSaving(int, int) { VM::Error("EnableSaving() - no longer implemented\n"); }

void DEnable(int, int r) {
  if (Overlay* o = Get()) o->mbEnabled = 1;
  // Nil is returned with or without an overlay, unlike functions such as isgamelock, which leave r
  // unwritten when there is none.
  VM::ReturnNil(r);
}

void DDisable(int, int r) {
  if (Overlay* o = Get()) o->mbEnabled = 0;
  VM::ReturnNil(r);
}

void DEnableTitleBackground(int n, int r) {
  if (Overlay* o = Get()) {
    Check(Is(n, 1, VM::TYPE_BOOLEAN), "Error: Syntax is overlay:enabletitlebackground(bool) ***\n");
    o->mbTitleBackgroundOn = Word(n, 1) != 0;
  }
  VM::ReturnNil(r);
}

void DEnableTitleCenter(int n, int r) {
  if (Overlay* o = Get()) {
    Check(Is(n, 1, VM::TYPE_BOOLEAN), "Error: Syntax is overlay:enabletitlecenter(bool) ***\n");
    o->mbTitleCenterOn = Word(n, 1) != 0;
  }
  VM::ReturnNil(r);
}

void DEnablePause(int n, int) {
  if (Overlay* o = Get()) {
    Check(Is(n, 1, VM::TYPE_BOOLEAN), "Syntax Error: overlay:enablepause - 1st argument (enable) needs to be a Boolean.\n");
    o->mbPauseEnabled = Word(n, 1) != 0;
  }
}

void DIsPaused(int, int r) {
  if (Get() != nullptr) VM::ReturnBool(r, Overlay::IsPaused());
}

void DRegisterTextureStrReadyCB(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  VM::VMObject* fn = VM::Function(n, 1);
  // Nil is accepted as the way to remove the callback. Another kind is reported, and it too leaves
  // null to be stored, so the former callback does not stay.
  Check(fn != nullptr || Is(n, 1, VM::TYPE_NIL), "Error, param 1 must be function or nil\n");
  Overlay::HoldFunction(&o->mpTextureReadyCB, fn);
}

void DSetInteractTextYOffset(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  Check(Is(n, 1, VM::TYPE_NUMBER),
        "Syntax Error: overlay:addinteracttextyoffset - 1st argument needs to be a number between 0.0 to 1.0.\n");
  // The script gives a fraction, and the overlay keeps it scaled by 480: 0.25 is stored as 120.
  o->mfInteractTextOffset = 480.0f * Num(n, 1);
}

void DPushFunction(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  VM::VMObject* fn = VM::Function(n, 1);
  // Stops here instead of going on like most checks, so a null function is never pushed.
  if (fn == nullptr) {
    VM::Error("Syntax Error: overlay:pushfunction - Arguement being passed in is not a function.\n");
    return;
  }
  o->PushFunction(fn);
}

void DPopFunction(int, int) {
  if (Overlay* o = Get()) o->PopFunction();
}

void DClearFunctions(int, int) {
  if (Overlay* o = Get()) o->ClearFunctions();
}

// runuser(cbfn [, pausegame [, pausesound [, plyr]]])
void DRunUser(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  // n counts the overlay table as well as the arguments, so runuser(fn) arrives with n of 2 and
  // gives 1 here.
  const int args = n - 1;
  if (args < 1 || args > 4) {
    VM::Error("Syntax Error: overlay:runuser - Wrong argument number.\n");
    return;
  }
  VM::VMObject* fn = VM::Function(n, 1);
  Check(fn != nullptr, "Syntax Error: overlay:runuser - 1st argument (cbfn) needs to be a Function.\n");
  o->mnPreviousState = o->mnState;
  // A menu that is already open keeps its player and pause settings, and the new function is not
  // called.
  if (o->mnState == Overlay::STATE_MENU) return;
  int player = 0;
  if (args >= 4) {
    const int plyr = Int(n, 4);
    // Scripts count players from 1 and the overlay from 0. A wrong number is reported and the menu
    // goes to player 0.
    if (plyr == 1 || plyr == 2)
      player = plyr - 1;
    else
      VM::Error("Syntax Error: overlay:runuser - 4th argument (plyr) needs to be 1 or 2.\n");
  }
  o->mnMenuPlayer = player;
  o->mnState = Overlay::STATE_MENU;
  // Game and sound are both paused unless the script says otherwise, so runuser(fn, false) lets
  // the game run on but still pauses the sound.
  o->mbPauseGame = args >= 2 ? (Word(n, 2) != 0) : 1;
  o->mbPauseSound = args >= 3 ? (Word(n, 3) != 0) : 1;
  Overlay::RestPointers();
  // The call comes last, so the function already finds the menu state, player and pause flags set.
  // It gets no arguments, and its result is dropped.
  if (fn != nullptr) VM::Call(fn, VM::mnSafeStackIndex, 0, -1);
}

void DExitRunUser(int n, int) {
  if (Get() != nullptr) Overlay::ExitRunUser(VM::Function(n, 1));
}

void DSetLoadingIconEnable(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  Check(Is(n, 1, VM::TYPE_BOOLEAN),
        "Syntax Error: overlay:setloadingiconenable - First arguement needs to be true or false.\n");
  o->mbLoadingIconOn = Word(n, 1) != 0;
  // The timer restarts on every call, even when the icon already had the requested setting.
  o->mfTimer = 0;
}

void DSetSystemCondition(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  // Marks a change on every call, without comparing the new condition with the old one.
  o->mbConditionChanged = 1;
  Overlay::SetSystemCondition(Word(n, 1) != 0);
}

void DSetSaveState(int n, int) {
  if (Overlay* o = Get()) o->mbSaveState = Word(n, 1) != 0;
}

void DRequestContinue(int n, int) {
  if (Overlay* o = Get()) o->mbContinueRequested = Word(n, 1) != 0;
}

void DRemoveAllElement(int, int) {
  if (Get() != nullptr) Overlay::RemoveAllElements();
}

// setcursorenable([player [, enable [, mode]]])
void DSetCursorEnable(int n, int) {
  if (Get() == nullptr) return;
  const int args = n - 1;
  // With no arguments, or more than three, the cursor of player 0 is switched on and the rest of
  // the function is skipped.
  if (args == 0 || args >= 4) {
    Overlay::SetCursorEnable(0, 1, 0);
    return;
  }
  const int player = Int(n, 1);
  // A wrong player ends the call, since the number is used below as a player index after taking 1
  // off.
  if (player != 1 && player != 2) {
    VM::Error("Syntax Error: overlay:setcursorenable - First arguement needs to be 1 or 2.\n");
    return;
  }
  int enable = 1;
  if (args >= 2) {
    Check(Is(n, 2, VM::TYPE_BOOLEAN), "Syntax Error: overlay:setcursorenable - Second arguement needs to be a Bool.\n");
    enable = Word(n, 2) != 0;
  }
  if (args >= 3)
    Check(Is(n, 3, VM::TYPE_USERDATA),
          "Syntax Error: overlay:setcursorenable - Third arguement needs to be a crc for modes.\n");
  Overlay::SetCursorEnable(player - 1, enable, 0);
  Overlay::mpOverlay->mnCursorStyle = 0;
}

void DEnableUserBit(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  Check(Is(n, 1, VM::TYPE_NUMBER), "param 1 must be a number\n");
  const int bit = Int(n, 1);
  Check(bit >= 0 && bit <= 31, "param 1 must be a bit position between 0-31\n");
  // Bit 3 gives the mask 8. A position outside 0 to 31 gives an empty mask, because shifting a
  // 32-bit value that far is undefined; the call then changes no bit.
  const u32 mask = (bit >= 0 && bit <= 31) ? (1u << bit) : 0;
  bool enable = true;
  if (n >= 3) {
    Check(Is(n, 2, VM::TYPE_BOOLEAN), "param 2 (enable) : boolean expected\n");
    // Without a second argument the bit is set. A second argument that is not a boolean is
    // reported and counts as false, so the bit is cleared.
    enable = Is(n, 2, VM::TYPE_BOOLEAN) && Word(n, 2) != 0;
  }
  if (enable)
    o->mvUserBits |= mask;
  else
    o->mvUserBits &= ~mask;
}

void DIsUserBitSet(int n, int r) {
  Overlay* o = Get();
  if (o == nullptr) return;
  Check(Is(n, 1, VM::TYPE_NUMBER), "Error, param 1 must be a bit position between 0-31\n");
  const int bit = Int(n, 1);
  Check(bit >= 0 && bit <= 31, "param 1 must be a bit position between 0-31\n");
  // The same empty mask as in DEnableUserBit, so a position out of range answers false.
  const u32 mask = (bit >= 0 && bit <= 31) ? (1u << bit) : 0;
  VM::ReturnBool(r, (o->mvUserBits & mask) != 0);
}

void DNumControllersConnected(int, int r) {
  if (Overlay* o = Get()) VM::ReturnNumber(r, o->mnControllers);
}

void DEnableAtd(int, int r) {
  // Needs a connected input as well as an overlay. The flags are only added, so a repeated call
  // changes nothing further.
  if (Get() != nullptr && Sys_Inputs != nullptr && Sys_Inputs->connected)
    Sys_Inputs->flags |= INPUT_FLAG_STICK_X_DIR | INPUT_FLAG_STICK_Y_DIR;
  VM::ReturnNil(r);
}

void DNumSGStatusIndices(int, int) { VM::Error("DNumSGStatusIndices() : need to implement"); }
void DSetSGStatusIndex(int, int) { VM::Error("DSetSGStatusIndex() : need to implement"); }

void DIsCurrentPlayerInput(int n, int r) {
  // mnMenuPlayer counts from 0 and the script from 1: with mnMenuPlayer at 1, only an argument of
  // 2 answers true.
  if (Overlay* o = Get()) VM::ReturnBool(r, o->mnMenuPlayer + 1 == Int(n, 1));
}

// reloadprofiles([profile])
void DReloadProfiles(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  // Not being paused is only logged; the reload starts all the same.
  if (!Overlay::IsPaused()) OSReportDetail("Overlay : Not in pause state\n");
  o->mnProfileStep = 0;
  // The state being left is saved before it is overwritten. Unlike entergamelock, this changes
  // mnState at once, without going through mnRequestedState.
  o->mnPreviousState = o->mnState;
  o->mnState = Overlay::STATE_PROFILE;
  o->mnProfileId = Overlay::kDefaultProfileId;
  // The default profile is already set above, so an argument only replaces it; n is 2 when exactly
  // one was given.
  if (n == 2) {
    Check(Is(n, 1, VM::TYPE_USERDATA), "Syntax Error: overlay:reloadprofiles - 1st argument (profile) needs to be a Crc32.\n");
    o->mnProfileId = Word(n, 1);
  }
}

// ---- Screen effects, fades, iris and movies ----

template <const char* Name, const char* Syntax>
void DSetEffect(int n, int r) {
  // One body serves all the strength effects: Name picks the effect record and Syntax is the text
  // reported for a wrong call. Both are template arguments, so each row of kRows gets a plain
  // function without extra data.
  if (Get() != nullptr) {
    const bool ok = Is(n, 1, VM::TYPE_NUMBER) && Is(n, 2, VM::TYPE_NUMBER);
    Check(ok, Syntax);
    Overlay::SetEffectStrength(Name, Num(n, 1), Num(n, 2));
  }
  VM::ReturnNil(r);
}

// These are named arrays and not literals in the rows, because a string literal cannot be a
// template argument while an array with static storage can.
constexpr char kMono[] = "mono", kBlur[] = "blur", kContrast[] = "contrast", kDepthBlur[] = "depth_blur",
               kGel[] = "gel", kBloom[] = "bloom", kStrobe[] = "strobe";
constexpr char kMonoSyntax[] = "Syntax is overlay:setmonoeffect(strength, fade_time)";
constexpr char kBlurSyntax[] = "Syntax is overlay:setblureffect(strength, fade_time)";
constexpr char kContrastSyntax[] = "Syntax is overlay:setcontrasteffect(strength, fade_time)";
constexpr char kDepthBlurSyntax[] = "Syntax is overlay:setdepthblureffect(strength, fade_time)";
constexpr char kGelSyntax[] = "Syntax is overlay:setgeleffect(strength, fade_time)";
constexpr char kBloomSyntax[] = "Syntax is overlay:setbloomeffect(strength, fade_time)";
constexpr char kStrobeSyntax[] = "Syntax is overlay:setstrobeeffect(flashespersec, fade_time)";

// A missing "mono" or "gel" record is skipped.
void DSetMonoEffectColor(int n, int r) {
  if (Get() != nullptr) {
    Check(Is(n, 1, VM::TYPE_NUMBER) && Is(n, 2, VM::TYPE_NUMBER) && Is(n, 3, VM::TYPE_NUMBER),
          "Syntax is overlay:setmonoeffectcolor(red, green, blue)");
    if (EffectDesc* mono = Overlay::FindEffect("mono")) {
      // Scripts give colours from 0 to 255 and the record holds fractions: 255 becomes 1.0 and 51
      // becomes 0.2. Nothing is clamped, so larger numbers pass 1.0.
      mono->r = Num(n, 1) / 255.0f;
      mono->g = Num(n, 2) / 255.0f;
      mono->b = Num(n, 3) / 255.0f;
    }
  }
  VM::ReturnNil(r);
}

void DSetGelEffectColor(int n, int r) {
  if (Get() != nullptr) {
    bool ok = true;
    // Once one argument fails, ok stays false, so a call with several wrong kinds is still
    // reported only once.
    for (int i = 1; i <= 6; ++i) ok = ok && Is(n, i, VM::TYPE_NUMBER);
    Check(ok, "Syntax is overlay:setgeleffectcolor(top_red, top_green, top_blue, bottom_red, bottom_green, bottom_blue)");
    if (EffectDesc* gel = Overlay::FindEffect("gel")) {
      gel->r = Num(n, 1) / 255.0f;
      gel->g = Num(n, 2) / 255.0f;
      gel->b = Num(n, 3) / 255.0f;
      // The bottom colour goes into the record's fade fields, while the top colour takes r, g and
      // b.
      gel->fader = Num(n, 4) / 255.0f;
      gel->fadeg = Num(n, 5) / 255.0f;
      gel->fadeb = Num(n, 6) / 255.0f;
    }
  }
  VM::ReturnNil(r);
}

void DSetMotionBlurEffect(int n, int r) {
  if (Overlay* o = Get()) {
    Check(Is(n, 1, VM::TYPE_NUMBER), "Syntax is overlay:setmotionblureffect(strength)");
    o->mfMotionBlur = Num(n, 1);
    // The strength is kept in the overlay and also handed to the renderer at once.
    glSetMotionBlurExt(o->mfMotionBlur);
  }
  VM::ReturnNil(r);
}

// enabledarkenframe([enable [, val]]): ignored while cutscene flag 0x04 shows.
void DEnableDarkenFrame(int n, int) {
  Overlay* o = Get();
  // The cutscene flag wins silently: neither the setting nor a bad argument count has any effect
  // then.
  if (o == nullptr || (o->mnCutsceneFlags & 0x04)) return;
  const int args = n - 1;
  if (args == 1) {
    Overlay::EnableDarkenFrame(Word(n, 1) != 0, 0.5f);
  } else if (args == 2) {
    Overlay::EnableDarkenFrame(Word(n, 1) != 0, Num(n, 2));
  } else {
    // No arguments means on at 0.5. Too many give the same result and are reported as well.
    Overlay::EnableDarkenFrame(1, 0.5f);
    if (args > 2) VM::Error("Syntax Error: overlay:enabledarkenframe - bad param count.\n");
  }
}

// fadein(time [, fn]): restarts even while a fade runs, from full cover.
void DFadeIn(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  if (o->mbFading) VM::Error("Error, overlay is already fading.\n");
  o->mfFadeAmount = 1;
  // The fade colour comes from the overlay's description; without one, the colour set last stays
  // in use.
  if (o->mpDesc != nullptr)
    Overlay::SetFadeColor(o->mpDesc->fadered.get(), o->mpDesc->fadegreen.get(), o->mpDesc->fadeblue.get());
  // The rate is negative because the amount falls from 1 to 0: a time of 2 gives -0.5, so the
  // cover is gone after 2 units of time.
  o->mfFadeRate = -Rate(Num(n, 1));
  o->mbFading = 1;
  // Passing null when no function is given drops the callback of an earlier fade-in, which would
  // otherwise still be held for this one.
  Overlay::HoldFunction(&o->mpFadeInCB, n == 3 ? VM::Function(n, 2) : nullptr);
  if (n > 3) VM::Error("Syntax Error: overlay:fadein - There should be 1 or 2 arguement!\n");
}

// fadeout(time [, fn | hold] | fn, hold | r, g, b | fn, r, g, b | r, g, b, delay):
// nothing while a fade runs; the fade starts from the current amount.
void DFadeOut(int n, int) {
  Overlay* o = Get();
  if (o == nullptr || o->mbFading) return;
  // Positive, the reverse of DFadeIn, so the amount rises: a time of 2 gives 0.5. Zero or less
  // completes at the next step.
  o->mfFadeRate = Rate(Num(n, 1));
  o->mbFading = 1;
  // The earlier callback is dropped and the colour set to black first, so the forms below only
  // need to set what they were given.
  Overlay::HoldFunction(&o->mpFadeOutCB, nullptr);
  Overlay::SetFadeColor(0, 0, 0);
  // The number of arguments after the time; fadeout(2, fn) arrives with n of 3 and gives 1.
  const int extra = n - 2;
  // Reads red, green and blue from three arguments in a row, beginning at the given position.
  auto colour = [&](int first) { Overlay::SetFadeColor(Num(n, first), Num(n, first + 1), Num(n, first + 2)); };
  switch (extra) {
    case 1:
      // One extra argument may be a callback or a hold time; whatever is not a function is read as
      // the hold.
      if (VM::VMObject* fn = VM::Function(n, 2))
        Overlay::HoldFunction(&o->mpFadeOutCB, fn);
      else
        o->mfFadeHold = Num(n, 2);
      break;
    case 2:
      Overlay::HoldFunction(&o->mpFadeOutCB, VM::Function(n, 2));
      o->mfFadeHold = Num(n, 3);
      break;
    case 3:
      colour(2);
      break;
    case 4:
      // Four extras have two readings, told apart by the first: a function is followed by the
      // colour at 3 to 5, while a number begins the colour at 2 to 4 with the delay at 5. If
      // neither fits, the fade runs in black without a callback.
      if (VM::VMObject* fn = VM::Function(n, 2)) {
        Overlay::HoldFunction(&o->mpFadeOutCB, fn);
        colour(3);
      } else if (Is(n, 2, VM::TYPE_NUMBER) && Is(n, 5, VM::TYPE_NUMBER)) {
        colour(2);
        o->mfFadeHold = Num(n, 5);
      }
      break;
    default:
      // Five or more extras are reported, but the fade set up above still runs, in black. No
      // extras also end up here and are correct.
      if (extra >= 5) VM::Error("Syntax Error: overlay:fadeout - There should be 1, 2, 4 or 5 arguements!\n");
      break;
  }
}

void DLoadFadingTexture(int n, int) {
  if (Get() == nullptr) return;
  Check(Is(n, 1, VM::TYPE_USERDATA),
        "Syntax Error: overlay:loadfadingtexture - First arguement needs to be a Crc for the texture.\n");
  Check(Is(n, 2, VM::TYPE_USERDATA),
        "Syntax Error: overlay:loadfadingtexture - Second arguement needs to be a Crc for the texture.\n");
  Overlay::LoadFadingTexture(Word(n, 1), Word(n, 2));
}

void DFreeFadingTexture(int, int) {
  if (Get() != nullptr) Overlay::FreeFadingTexture();
}

// The part that opening and closing share. It expects the caller to have dealt with the former
// callback and progress, since it sets a callback only when a third argument is given and leaves
// the progress alone.
void IrisStart(Overlay* o, int n, s32 state) {
  const float duration = Num(n, 1);
  o->mIris.duration = duration;
  // The same rule as Rate: a duration of 0.5 gives 2, and zero or less gives the instant rate.
  o->mIris.rate = duration > 0.0f ? 1.0f / duration : kInstantRate;
  o->mIris.state = state;
  o->mIris.texture = Word(n, 2);
  if (n == 4) Overlay::HoldFunction(&o->mIris.callback, VM::Function(n, 3));
}

void DIrisOpen(int n, int) {
  Overlay* o = Get();
  if (o == nullptr) return;
  if (o->mIris.state == OverlayIris::OPENING) VM::Error("Error, overlay is already opening!\n");
  // Has to come before IrisStart, which keeps the old callback when the script passes none; it
  // would then belong to the wrong iris movement.
  o->mIris.ReleaseCallback();
  // Mirrors the progress so that an opening picks up where a closing stood: a close that reached
  // 0.25 opens from 0.75.
  o->mIris.progress = 1.0f - o->mIris.progress;
  IrisStart(o, n, OverlayIris::OPENING);
  if (n > 4) VM::Error("Syntax Error: overlay:irisopen - There should be 2 or 3 args!\n");
}

void DIrisClose(int n, int) {
  Overlay* o = Get();
  // A second close while one is running is ignored without an error, so its callback argument is
  // not taken either.
  if (o == nullptr || o->mIris.state == OverlayIris::CLOSING) return;
  // Unlike opening, a close does not carry on from the current progress but resets the iris before
  // the new values are set.
  o->ResetIris();
  IrisStart(o, n, OverlayIris::CLOSING);
  if (n > 4) VM::Error("Syntax Error: overlay:irisclose - There should be 2 or 3 args!\n");
}

// underwatereffect(on): the screen wobbles as under water while on.
void DUnderwaterEffect(int n, int r) {
  if (Overlay* o = Get()) {
    if (Is(n, 1, VM::TYPE_BOOLEAN)) {
      if (Word(n, 1) != 0) {
        o->mpUnderwaterEffect = UnderwaterEffect::Create();
      } else {
        // The effect is destroyed first and the pointer cleared straight after, so the overlay
        // keeps no pointer to an object that is gone.
        UnderwaterEffect::Destroy();
        o->mpUnderwaterEffect = nullptr;
      }
    } else {
      VM::Error("Syntax Error: overlay:underwatereffect - 1st argument (on) needs to be a Boolean.\n");
    }
  }
  VM::ReturnNil(r);
}

// playmovie(filename, donecallback, subtitle_crc)
void DPlayMovie(int n, int r) {
  Overlay* o = Get();
  if (o != nullptr) {
    const char* name = VM::String(n, 1);
    Check(name != nullptr,
          "Error: 1st argument is not a string. Syntax is overlay:playmovie( filename, donecallback, subtitle_crc )");
    VM::VMObject* done = VM::Function(n, 2);
    Check(done != nullptr,
          "Error: 2nd argument is not a function. Syntax is overlay:playmovie( filename, donecallback, subtitle_crc )");
    Check(Is(n, 3, VM::TYPE_USERDATA),
          "Error: 3rd argument is not a crc32. Syntax is overlay:playmovie( filename, donecallback, subtitle_crc )");
    // The callback and the subtitle id are stored before PlayMovie, so they are in place when the
    // movie starts. A missing name starts no movie, but both are still replaced.
    Overlay::HoldFunction(&o->mpMovieDoneCB, done);
    o->mnMovieSubtitleId = Word(n, 3);
    if (name != nullptr) Overlay::PlayMovie(name);
  }
  VM::ReturnNil(r);
}

// One script function: its name in the table, its argument count and its native code. The count
// includes the overlay table itself, so playmovie with three arguments has 4; -1 stands on rows
// such as runuser, whose functions accept a varying number.
struct Row {
  const char* name;
  int argc;
  VM::NativeFunction fn;
};

// In the order of registration.
const Row kRows[] = {
    {"entergamelock", 6, DEnterGameLock},
    {"useextendedmem", 2, DUseExtendedMem},
    {"isgamelock", 1, DIsGameLock},
    {"isstreamedloading", 1, DIsStreamedLoading},
    {"enablesaving", 2, DEnableSaving},
    {"enable", 1, DEnable},
    {"enabletitlebackground", 2, DEnableTitleBackground},
    {"enabletitlecenter", 2, DEnableTitleCenter},
    {"disable", 1, DDisable},
    {"playmovie", 4, DPlayMovie},
    {"setmonoeffectcolor", 4, DSetMonoEffectColor},
    {"setgeleffectcolor", 7, DSetGelEffectColor},
    {"setmonoeffect", 3, DSetEffect<kMono, kMonoSyntax>},
    {"setblureffect", 3, DSetEffect<kBlur, kBlurSyntax>},
    {"setcontrasteffect", 3, DSetEffect<kContrast, kContrastSyntax>},
    {"setdepthblureffect", 3, DSetEffect<kDepthBlur, kDepthBlurSyntax>},
    {"setgeleffect", 3, DSetEffect<kGel, kGelSyntax>},
    {"setbloomeffect", 3, DSetEffect<kBloom, kBloomSyntax>},
    {"setstrobeeffect", 3, DSetEffect<kStrobe, kStrobeSyntax>},
    {"setmotionblureffect", 2, DSetMotionBlurEffect},
    {"enabledarkenframe", -1, DEnableDarkenFrame},
    {"enablepause", 2, DEnablePause},
    {"ispaused", -1, DIsPaused},
    {"registertexturestrreadycb", 2, DRegisterTextureStrReadyCB},
    {"addtexture", 9, OverlayAdd::DAddTexture},
    {"addtexturestr", 9, OverlayAdd::DAddTextureStr},
    {"addcounter", 16, OverlayAdd::DAddCounter},
    {"addcountersimple", 11, OverlayAdd::DAddCounterSimple},
    {"addbar", 16, OverlayAdd::DAddBar},
    {"addcheckbox", 11, OverlayAdd::DAddCheckBox},
    {"addmusicbar", -1, OverlayAdd::DAddMusicBar},
    {"addslider", 12, OverlayAdd::DAddSlider},
    {"addtext", -1, OverlayAdd::DAddText},
    {"addusertext", -1, OverlayAdd::DAddUserText},
    {"addbutton", -1, OverlayAdd::DAddButton},
    {"addcompcontainer", 11, OverlayAdd::DAddCompContainer},
    {"addcircularelement", 13, OverlayAdd::DAddCircularElement},
    {"addminimap", -1, OverlayAdd::DAddMinimap},
    {"setinteracttextyoffset", 2, DSetInteractTextYOffset},
    {"pushfunction", 2, DPushFunction},
    {"menujudge", 3, OverlayMenuWatch::DJudge},
    {"menulit", 3, OverlayMenuWatch::DLit},
    {"menutook", 3, OverlayMenuWatch::DTook},
    {"popfunction", 1, DPopFunction},
    {"clearfunctions", 1, DClearFunctions},
    {"runuser", -1, DRunUser},
    {"fadein", -1, DFadeIn},
    {"fadeout", -1, DFadeOut},
    {"loadfadingtexture", 3, DLoadFadingTexture},
    {"freefadingtexture", 1, DFreeFadingTexture},
    {"addkeyboard", -1, OverlayAdd::DAddKeyboard},
    {"reloadprofiles", -1, DReloadProfiles},
    {"iscurrentplayerinput", 2, DIsCurrentPlayerInput},
    {"numsgstatusindices", 1, DNumSGStatusIndices},
    {"setsgstatusindex", 2, DSetSGStatusIndex},
    {"exitrunuser", 1, DExitRunUser},
    {"setloadingiconenable", 2, DSetLoadingIconEnable},
    {"setsystemcondition", 2, DSetSystemCondition},
    {"setsavestate", 2, DSetSaveState},
    {"requestcontinue", 2, DRequestContinue},
    {"removeallelement", 1, DRemoveAllElement},
    {"setcursorenable", -1, DSetCursorEnable},
    {"enableuserbit", -1, DEnableUserBit},
    {"isuserbitset", 2, DIsUserBitSet},
    {"numcontrollersconnected", 1, DNumControllersConnected},
    {"irisopen", -1, DIrisOpen},
    {"irisclose", -1, DIrisClose},
    {"underwatereffect", 2, DUnderwaterEffect},
    {"enable_atd", 1, DEnableAtd},
    // The save, option and language functions.
    {"numsavegames", 1, OverlaySave::DNumSaveGames},
    {"getsavename", 2, OverlaySave::DGetSaveName},
    {"getsavedescstring", 2, OverlaySave::DGetSaveDescString},
    {"getsavedescid", 2, OverlaySave::DGetSaveDescId},
    {"issaveused", 2, OverlaySave::DIsSaveUsed},
    {"isgamesaved", 2, OverlaySave::DIsGameSaved},
    {"isdefaultname", 2, OverlaySave::DIsDefaultName},
    {"setnewsave", 3, OverlaySave::DSetNewSave},
    {"setdefaultsavename", 2, OverlaySave::DSetDefaultSaveName},
    {"setdefaultsavedesc", 2, OverlaySave::DSetDefaultSaveDesc},
    {"setdefaultsaveindex", 2, OverlaySave::DSetDefaultSaveIndex},
    {"deletesave", 2, OverlaySave::DDeleteSave},
    {"isvibration", 1, OverlaySave::DIsVibration},
    {"setvibration", 2, OverlaySave::DSetVibration},
    {"setvolumebg", 2, OverlaySave::DSetVolumeBg},
    {"setvolumesfx", 2, OverlaySave::DSetVolumeSfx},
    {"setvolumevoice", 2, OverlaySave::DSetVolumeVoice},
    {"getvolumebg", 1, OverlaySave::DGetVolumeBg},
    {"getvolumesfx", 1, OverlaySave::DGetVolumeSfx},
    {"getvolumevoice", 1, OverlaySave::DGetVolumeVoice},
    {"getaudiotype", 1, OverlaySave::DGetAudioType},
    {"setaudiotype", 2, OverlaySave::DSetAudioType},
    {"issubtitles", 1, OverlaySave::DIsSubtitles},
    {"setsubtitles", 2, OverlaySave::DSetSubtitles},
    {"ishud", 1, OverlaySave::DIsHUD},
    {"sethud", 2, OverlaySave::DSetHUD},
    {"restoreaudiodefaults", 1, OverlaySave::DRestoreAudioDefaults},
    {"getlanguage", 1, OverlaySave::DGetLanguage},
    {"setlanguage", 2, OverlaySave::DSetLanguage},
    {"setstringloadedcb", -1, OverlaySave::DSetStringLoadedCB},
};

}  // namespace

// Builds the class table once: later calls return at the first test, so functions added through
// RegisterDFun are kept. It does nothing before the VM exists and can be called again afterwards.
void Overlay::InitOverlayClassTable() {
  if (Overlay_pClassTable != nullptr || !VM::IsCreated()) return;
  VM::VMObject* table = VM::NewTable(nullptr);
  if (table == nullptr) return;
  // Locked before it is filled, because at this point only a C++ pointer refers to the table and
  // the VM must not collect it.
  VM::LockObject(table);
  Overlay_pClassTable = table;
  for (const Row& row : kRows) {
    char global[64];
    // Each function also gets a qualified name: row "fadein" is passed on as "overlay_fadein".
    // Names that do not fit the 64 bytes are cut short by snprintf.
    std::snprintf(global, sizeof global, "overlay_%s", row.name);
    // The one name that does not follow the pattern: the row is "enable_atd", but its qualified
    // name has no second underscore.
    if (row.fn == DEnableAtd) std::snprintf(global, sizeof global, "overlay_enableatd");
    DScriptMgr::AddClassFunction(table, row.name, global, row.argc, row.fn, nullptr);
  }
}

void Overlay::ReleaseOverlayClassTable() {
  // The VM may already be gone, or the table no longer a live object, so both are tested before
  // unlocking. The pointer is cleared in every case, which lets InitOverlayClassTable build a new
  // table for the next VM.
  if (Overlay_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(Overlay_pClassTable) != nullptr)
    VM::UnlockObject(Overlay_pClassTable);
  Overlay_pClassTable = nullptr;
}

void Overlay::PublishScriptGlobal() {
  // Needs InitOverlayClassTable to have run; otherwise no global is set and nothing is reported.
  if (Overlay_pClassTable == nullptr) return;
  // Scripts get a fresh table made from the class table, not the class table itself. Each call
  // makes another one and replaces the global.
  if (VM::VMObject* object = VM::NewTable(Overlay_pClassTable)) {
    VM::VarType value;
    VM::SetTable(&value, object);
    VM::SetVar(kGlobalId, &value);
  }
}

void Overlay::RegisterDFun(const char* name, const char* qualifiedName, int argc, VM::NativeFunction fn,
                           void* userdata) {
  // Builds the class table on demand, so other code can register its functions without regard to
  // who comes first. If the VM does not exist yet the table stays null, and the registration is
  // dropped silently.
  InitOverlayClassTable();
  if (Overlay_pClassTable == nullptr) return;
  DScriptMgr::AddClassFunction(Overlay_pClassTable, name, qualifiedName, argc, fn, userdata);
}
