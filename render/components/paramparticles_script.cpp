// The particle emitter's global script functions. Each takes the emitter's
// script object first (the component under its name in its container's
// table) and returns nil; a call whose first argument is no emitter does
// nothing.
#include <cmath>

#include "core/vecops.h"
#include "render/components/paramparticlescomponent.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/nativeargs.h"
#include "script/talmyrobject.h"
#include "script/vm.h"
#include "script/vmobject.h"

using namespace vecops;

namespace {

ParamParticlesComponent* Emitter(int nArgs) {
  if (nArgs < 1) return nullptr;
  return static_cast<ParamParticlesComponent*>(
      TalmyrObject::GetThis(VM::Arg(nArgs, 0), ParamParticlesComponent::kTalmyrTypeId));
}

}  // namespace

void ParamParticlesComponent::RegisterTalmyrFunctions() {
  DScriptMgr::AddFunction("particles_start", 1, DStart, nullptr);
  DScriptMgr::AddFunction("particles_stop", 1, DStop, nullptr);
  DScriptMgr::AddFunction("particles_setlocalposnormal", 3, DSetLocalPosNormal, nullptr);
  DScriptMgr::AddFunction("particles_settexture", 2, DSetTexture, nullptr);
}

void ParamParticlesComponent::DStart(int nArgs, int retSlot) {
  if (ParamParticlesComponent* c = Emitter(nArgs)) c->Start();
  VM::ReturnNil(retSlot);
}

void ParamParticlesComponent::DStop(int nArgs, int retSlot) {
  if (ParamParticlesComponent* c = Emitter(nArgs)) c->Stop();
  VM::ReturnNil(retSlot);
}

// The emitter at pos, emitting along normal: its X axis lies level (or, for
// a normal that is nearly vertical, in the Y-Z plane), Y = normal x X.
void ParamParticlesComponent::DSetLocalPosNormal(int nArgs, int retSlot) {
  const VM::VMObject* posTable = VM::Table(nArgs, 1);
  const VM::VMObject* normalTable = VM::Table(nArgs, 2);
  if (posTable == nullptr || normalTable == nullptr) {
    VM::Error("ParamParticlesComponent::DSetLocalPosNormal - Error, syntax is 'particles_setlocalposnormal(pos, normal)'\n");
    VM::ReturnNil(retSlot);
    return;
  }
  ParamParticlesComponent* c = Emitter(nArgs);
  if (c == nullptr) {
    VM::ReturnNil(retSlot);
    return;
  }
  V_t pos, normal;
  DScriptMgr::Table2PosAngle(posTable, &pos, nullptr);
  DScriptMgr::Table2PosAngle(normalTable, &normal, nullptr);
  V_t x{normal.z, 0.0f, -normal.x};
  if (std::sqrt(LenSq(x)) <= 0.01f) x = V_t{0.0f, normal.z, -normal.y};
  V_Norm(&x);
  const V_t y = Cross(normal, x);
  Mtx_t m = {{{x.x, x.y, x.z, 0}, {y.x, y.y, y.z, 0}, {normal.x, normal.y, normal.z, 0}, {pos.x, pos.y, pos.z, 1}}};
  c->SetLocalMtx(&m);
  VM::ReturnNil(retSlot);
}

void ParamParticlesComponent::DSetTexture(int nArgs, int retSlot) {
  ParamParticlesComponent* c = Emitter(nArgs);
  if (!VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    VM::Error("ParamParticlesComponent::DSetTexture - Error, syntax is 'particles_settexture('texture')'\n");
  } else if (c != nullptr) {
    c->SetTexture(VM::Userdata(nArgs, 1));
  }
  VM::ReturnNil(retSlot);
}
