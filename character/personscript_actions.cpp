// The natives of "person" that make the body do something: animations,
// frozen poses, jumps, a new model, scale and descriptor.
#include <cstdint>

#include "core/crc32.h"

#include "character/character.h"
#include "character/locomotion.h"
#include "character/personscript.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/personsimmgr.h"
#include "character/splinepath.h"
#include "core/descmgr.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "host/os.h"
#include "host/physics/rigidbody.h"
#include "render/lightstate.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"

namespace personscript {

namespace {

constexpr f32 kUserAnimBlend = 5.0f;

constexpr const char* kPlayAnimSyntax =
    "Error: Syntax is person:playanim('anim_name', nloops=[0-x], isOverwrite=false, end_cb=nil) ***\n";

// A script number as a loop count: NaN gives the console's integer
// conversion of it (the lowest integer).
int LoopsOf(float f) { return f != f ? INT32_MIN : VM::NumberToInt(f); }

}  // namespace

void PlayAnim(PersonSim* p, int n, int) {
  if (!ArgIs(n, 1, VM::TYPE_USERDATA)) {
    if (n <= 1) {
      p->CancelUserAnim();  // person:playanim() stops the user animation
    } else {
      Message(kPlayAnimSyntax);
    }
    return;
  }
  const int anim = static_cast<int>(VM::Word(n, 1));
  int loops = 1;
  bool overwrite = false;
  VM::VMObject* endCB = nullptr;
  if (n > 5) {
    Message(kPlayAnimSyntax);
  } else {
    if (n >= 3) {
      VM::Assert(ArgIs(n, 2, VM::TYPE_NUMBER), "Error: person:playanim() 1st agrument needs to be a number");
      loops = LoopsOf(VM::Number(n, 2));
    }
    if (n >= 4) {
      VM::Assert(ArgIs(n, 3, VM::TYPE_BOOLEAN), "Error: person:playanim() 3rd agrument needs to be a bool");
      overwrite = VM::Word(n, 3) != 0u;
    }
    if (n >= 5) {
      VM::Assert(ArgIs(n, 4, VM::TYPE_FUNCTION), "Error: person:playanim() 4th agrument needs to be a function");
      endCB = VM::Function(n, 4);
    }
  }
  // The end callback belongs to this animation alone: a refused request
  // leaves the running animation's callback as it is, and the restart below
  // first ends the running animation with its own callback.
  if (p->PlayUserAnim(anim, 0, 0, loops, overwrite ? 1 : 0, kUserAnimBlend, 0) == 0) return;
  p->SetUserAnimEndCB(endCB);
}

void Freeze(PersonSim* p, int nArgs, int) {
  if (ArgFlag(nArgs, 1)) {
    p->mnFlags |= kPsfKeepFrozen;
    p->Freeze();
  } else {
    p->mnFlags &= ~kPsfKeepFrozen;
    p->Unfreeze();
  }
}

void FreezePose(PersonSim* p, int nArgs, int) {
  const int anim = static_cast<int>(VM::Word(nArgs, 1));
  const f32 fraction = VM::Number(nArgs, 2);
  p->mnFlags |= kPsfKeepFrozen | kPsfFrozen;
  p->mfFreezePoseTime = fraction;
  if (p->mpLocoMotion != nullptr) p->mpLocoMotion->Freeze();
  if (p->mpKeyFrameBody != nullptr) {
    p->mpKeyFrameBody->activate();
    p->mpKeyFrameBody->setLinearVelocity(hkVector4(0, 0, 0, 0));
  }
  p->PlayAnimID(anim, 0, nullptr, 0.0f, PersonSim::FreezeAnimCB, p, kUserAnimBlend, 0);
  if (!PersonSim::RefusesUserAnim(p->mnState, 0)) p->StartUserAnim(anim, 0, 0, 1, kUserAnimBlend);
  p->mnFlags |= kPsfFrozenRefresh;
  for (Character* c : {p->mpCharacter, p->mpHairCharacter}) {
    if (c == nullptr) continue;
    c->holdPhase = fraction;
    c->hold = 1;
  }
  if (p->mpLightState != nullptr) p->mpLightState->Update(&p->mRenderMtx, 1.0f);
  if (p->mpCharacter != nullptr) p->mpCharacter->Update(&p->mRenderMtx, p->mfLastDt, 0.0f, 0);
  if (p->mpHairCharacter != nullptr) p->mpHairCharacter->Update(&p->mHairMtx, p->mfLastDt, 0.0f, 0);
}

void JumpToDest(PersonSim* p, int n, int) {
  if (n != 3 && n != 4) {
    Message("Wrong number of arguments to 'jumptodest' needs 2 or 3");
    return;
  }
  int spline = 0;
  if (n == 4) {
    VM::Assert(ArgIs(n, 3, VM::TYPE_USERDATA), "Error: JumpToDest 3rd agrument needs to be a spline ID (userdata)");
    spline = static_cast<int>(VM::Word(n, 3));
  }
  VM::Assert(ArgIs(n, 1, VM::TYPE_TABLE), "Error: Jumptodest 1st argument needs to be a position (table)");
  VM::Assert(ArgIs(n, 2, VM::TYPE_NUMBER), "Error: Jumptodest 2nd argument needs to be a height (number)");
  V_t dest{};
  // A value that is no table reads as a table without fields: the origin.
  DScriptMgr::Table2PosAngle(VM::Table(n, 1), &dest, nullptr);
  p->DoJumpToDest(&dest, VM::Number(n, 2), spline);
}

// The spline the spline-constrained locomotion walks on from now; other
// locomotions keep no spline.
void SetCurrentSpline(PersonSim* p, int n, int) {
  if (!ArgIs(n, 1, VM::TYPE_USERDATA)) {
    Message("Error: Syntax is person:setcurrentspline(splineid)\n");
    return;
  }
  if (ComponentContainerMgr::mpMgr == nullptr || p->mpLocoMotion == nullptr) return;
  SplinePath* spline = SplinePath::OfContainer(ComponentContainerMgr::FindContainer(VM::Word(n, 1)));
  if (spline == nullptr) {
    OSReport("person:setcurrentspline: 0x%08X is no spline path; person 0x%08X keeps its spline\n", VM::Word(n, 1),
             p->mnName);
    return;
  }
  p->mpLocoMotion->SetLedgeSpline(spline, false);
}

void SwitchCharacter(PersonSim* p, int n, int) {
  if (p->mpSwitchCharacterCB != nullptr) VM::UnlockObject(p->mpSwitchCharacterCB);
  p->mpSwitchCharacterCB = VM::Function(n, 2);
  if (p->mpSwitchCharacterCB != nullptr) VM::LockObject(p->mpSwitchCharacterCB);
  if (PersonSimMgr::mpMgr == nullptr) return;
  if (const CharacterDesc* desc = PersonSimMgr::mpMgr->ChangeCharacter(p, static_cast<int>(VM::Word(n, 1)))) {
    p->SetCharacter(desc, 0);
  }
}

void SetScale(PersonSim* p, int n, int) {
  if (p->mpCharacter == nullptr) return;
  Character& body = *p->mpCharacter;
  if (n == 2 && ArgIs(n, 1, VM::TYPE_NUMBER)) {
    body.scale = VM::Number(n, 1);
  } else if (n == 3 && ArgIs(n, 1, VM::TYPE_NUMBER) && ArgIs(n, 2, VM::TYPE_NUMBER)) {
    const f32 target = VM::Number(n, 1);
    const f32 time = VM::Number(n, 2);
    body.scaleTarget = target;
    // No time is at once.
    body.scaleSpeed = time > 0.0f ? (target - body.scale) / time : 0.0f;
    if (!(time > 0.0f)) body.scale = target;
  } else {
    Message("Error: Syntax is person:setscale(scale) or person:setscale(scale, time)\n");
  }
}

void ChangeDesc(PersonSim* p, int n, int) {
  // A value that is no name never names a descriptor.
  if (!ArgIs(n, 1, VM::TYPE_USERDATA)) {
    Message("Error: Syntax is as follows changedesc('new persondesc')\n");
    return;
  }
  const auto* desc = static_cast<const PersonSimDesc*>(
      DescMgr::FindID(static_cast<int>(VM::Word(n, 1)), static_cast<int>(kPersonSimDescTypeId)));
  // The person is never left without a descriptor.
  if (desc == nullptr) {
    VM::Error("person:changedesc: no person descriptor 0x%08X is loaded\n", VM::Word(n, 1));
    return;
  }
  p->ChangeDesc(desc);
}

void SetHairStyle(PersonSim* p, int nArgs, int) {
  if (p->SetHairStyle(VM::Word(nArgs, 1)) == 0) {
    VM::Error("person:sethairstyle: no hair descriptor 0x%08X is loaded\n", VM::Word(nArgs, 1));
  }
}

}  // namespace personscript
