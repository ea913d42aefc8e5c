// The script class "fixedcam": the fixed camera's offsets and lag. Each
// function takes one number; anything else is reported and changes nothing.
#include "player/camerafixed.h"
#include "player/scriptargs.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"

// One class table pointer serves all fixed cameras; its address goes to NativeClass both to get
// the table and to release it, so both act on the same one.
VM::VMObject* FixedCam_pClassTable = nullptr;

namespace {

// Each field gets its own instantiation: the script manager is handed a plain function that takes
// only an argument count and a return slot, so the member pointer has to fix the field at compile
// time.
template <f32 CameraFixed::*kField>
struct Setter {
  // Defined by the specializations below; a Setter used for a field without its FIXEDCAM_SETTER
  // line would fail to link.
  static const char* message;
  static void Call(int nArgs, int retSlot) {
    auto* c = static_cast<CameraFixed*>(TalmyrObject::GetThis(static_cast<int>(CameraFixed::kTypeId)));
    // With no camera to act on, the call ends silently, before the argument is looked at.
    if (c == nullptr) return;
    if (!PlayerScript::ArgIs(nArgs, 1, VM::TYPE_NUMBER)) {
      VM::Error("%s", message);
      return;
    }
    // Stored unclamped: a negative offset lies on the opposite side, so -2 for left is 2 to the
    // right.
    c->*kField = VM::Number(nArgs, 1);
    VM::ReturnNil(retSlot);
  }
};

// These specializations must stand before AddFixedCamFunctions, whose use of each Call would
// otherwise instantiate the member first.
#define FIXEDCAM_SETTER(field, text) \
  template <>                        \
  const char* Setter<&CameraFixed::field>::message = text;
FIXEDCAM_SETTER(mfEyeForward, "*** DSetCamFwdOffset() : Bad parameter - Must be a number \n")
FIXEDCAM_SETTER(mfEyeUp, "*** DSetCamUpOffset() : Bad parameter - Must be a number \n")
FIXEDCAM_SETTER(mfEyeLeft, "*** DSetCamLeftOffset() : Bad parameter - Must be a number \n")
FIXEDCAM_SETTER(mfLookAtForward, "*** DSetLookAtFwdOffset() : Bad parameter - Must be a number \n")
FIXEDCAM_SETTER(mfLookAtUp, "*** DSetLookAtUpOffset() : Bad parameter - Must be a number \n")
FIXEDCAM_SETTER(mfLookAtLeft, "*** DSetLookAtLeftOffset() : Bad parameter - Must be a number \n")
FIXEDCAM_SETTER(mfLagTime, "*** DSetLagTime() : Bad parameter - Must be a number \n")
#undef FIXEDCAM_SETTER

void AddFixedCamFunctions(VM::VMObject* t) {
  DScriptMgr::AddClassFunction(t, "setcamfwdoffset", "fixedcam_setcamforwardoffset", 2,
                               Setter<&CameraFixed::mfEyeForward>::Call, nullptr);
  DScriptMgr::AddClassFunction(t, "setcamupoffset", "fixedcam_setcamupoffset", 2, Setter<&CameraFixed::mfEyeUp>::Call,
                               nullptr);
  DScriptMgr::AddClassFunction(t, "setcamleftoffset", "fixedcam_setcamleftoffset", 2,
                               Setter<&CameraFixed::mfEyeLeft>::Call, nullptr);
  DScriptMgr::AddClassFunction(t, "setlookatfwdoffset", "fixedcam_setlookatforwardoffset", 2,
                               Setter<&CameraFixed::mfLookAtForward>::Call, nullptr);
  DScriptMgr::AddClassFunction(t, "setlookatupoffset", "fixedcam_setlookatupoffset", 2,
                               Setter<&CameraFixed::mfLookAtUp>::Call, nullptr);
  DScriptMgr::AddClassFunction(t, "setlookatleftoffset", "fixedcam_setlookatleftoffset", 2,
                               Setter<&CameraFixed::mfLookAtLeft>::Call, nullptr);
  DScriptMgr::AddClassFunction(t, "setLagTime", "fixedcam_setLagTime", 2, Setter<&CameraFixed::mfLagTime>::Call,
                               nullptr);
}

}  // namespace

VM::VMObject* CameraFixed::GetTalmyrClass() { return NativeClass::Table(&FixedCam_pClassTable, AddFixedCamFunctions); }

void FixedCam_ReleaseClass() { NativeClass::Release(&FixedCam_pClassTable); }
