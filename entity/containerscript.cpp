// The script interface of containers: the class "componentcontainer" (every
// container is a script object of it, its table also holding each component's
// table under the component's name) and the global table "componentmgr",
// which makes containers.
//
// Natives find their container through the table in argument 0; on a table
// whose container is gone every function does nothing ("name" and
// "getposition" then give Nil, "isattached" false). Wrong argument types are
// reported through VM::Error and nothing is done.
#include "core/crc32.h"
#include "core/reversecrc32mgr.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "script/dscriptmgr.h"
#include "script/nativeargs.h"
#include "script/nativeclass.h"
#include "script/vm.h"
#include "entity/streamedinstance.h"

// Both pointers are passed by address to NativeClass, and ContainerScript_Destroy releases both.
VM::VMObject* ComponentContainer_pClassTable = nullptr;
VM::VMObject* ComponentMgr_pClassTable = nullptr;

namespace {

constexpr u32 kComponentMgrGlobal = Halvoran::Crc32("componentmgr").Value();
// Pins the id under which the global is published, so a change to the name or the hash stops the
// build.
static_assert(kComponentMgrGlobal == 0xAF1306DEu);
constexpr float kHalfPi = 1.5707964f;

// The cast relies on GetThis returning only objects that answer to this type id, or null.
ComponentContainer* This() {
  return static_cast<ComponentContainer*>(TalmyrObject::GetThis(ComponentContainer::kTalmyrTypeId));
}

// Gives null both for an argument that is no table and for a table without a container, so callers
// report the two cases with one message.
ComponentContainer* ContainerArg(int nArgs, int slot) {
  if (!VM::ArgIs(nArgs, slot, VM::TYPE_TABLE)) return nullptr;
  return static_cast<ComponentContainer*>(TalmyrObject::GetThis(VM::Arg(nArgs, slot), ComponentContainer::kTalmyrTypeId));
}


using VM::ReturnUserdata;

// The text goes into error messages only, so a missing name manager yields "?" instead of a
// failure.
const char* NameText(u32 id) {
  Halvoran::ReverseCrc32Mgr* names = Halvoran::ReverseCrc32MgrSingleton::Instance();
  return names ? names->Get(Halvoran::Crc32::FromValue(id)) : "?";
}

// ---- "componentcontainer" ----

void DName(int nArgs, int retSlot) {
  ComponentContainer* c = This();
  if (c == nullptr) {
    VM::ReturnNil(retSlot);
    return;
  }
  u32 id = c->mvId;
  // Slot 0 is the container, so slot 1 is the script's first argument. True asks for the parent's
  // id; a container without a parent still gives its own.
  if (VM::Bool(nArgs, 1) && c->mpParent != nullptr) id = c->mpParent->mvId;
  ReturnUserdata(retSlot, id);
}

void DMessage(int nArgs, int retSlot) {
  ComponentContainer* c = This();
  if (c == nullptr) return;
  // The container counts as an argument: message(msg, boolean) arrives with nArgs 3 and
  // message(msg) with nArgs 2, which sends 0 as the second value.
  if (nArgs == 3 && VM::ArgIs(nArgs, 2, VM::TYPE_BOOLEAN)) {
    c->SendMsg(VM::Word(nArgs, 1), VM::Bool(nArgs, 2));
  } else if (nArgs == 2 && VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA)) {
    c->SendMsg(VM::Userdata(nArgs, 1), 0);
  } else {
    VM::Error("Syntax is container:message('msg')");
    return;
  }
  VM::ReturnNil(retSlot);
}

void DRelease(int, int retSlot) {
  ComponentContainer* c = This();
  if (c == nullptr) return;
  c->Release();
  VM::ReturnNil(retSlot);
}

void DAddChild(int nArgs, int retSlot) {
  ComponentContainer* c = This();
  if (c == nullptr) return;
  ComponentContainer* child = ContainerArg(nArgs, 1);
  // All arguments are checked before AddChild runs, so a bad call leaves both containers as they
  // were.
  if (child == nullptr || !VM::ArgIs(nArgs, 2, VM::TYPE_BOOLEAN) || !VM::ArgIs(nArgs, 3, VM::TYPE_BOOLEAN)) {
    VM::Error("Syntax is container:addchild(child, isownedbyparent, islocalspace)");
    return;
  }
  // A false result means the link was refused; the script then gets an error and no return value
  // is set here.
  if (!c->AddChild(child, VM::Bool(nArgs, 2), VM::Bool(nArgs, 3))) {
    VM::Error("ComponentContainer::DAddChild - Error, a container cannot become a child of itself or of its "
              "descendants");
    return;
  }
  VM::ReturnNil(retSlot);
}

void DRemoveChild(int nArgs, int retSlot) {
  ComponentContainer* c = This();
  if (c == nullptr) return;
  ComponentContainer* child = ContainerArg(nArgs, 1);
  if (child == nullptr) {
    VM::Error("Syntax is container:removechild(child)");
    return;
  }
  // Tested before anything is detached, so a container that hangs under another parent, or under
  // none, is left alone.
  if (child->mpParent != c) {
    VM::Error("ComponentContainer::DRemoveChild - Error, the container is not a child of this one");
    return;
  }
  c->DetachChild(child);
  // Runs after the detach, so the parent no longer holds the child if this call deletes it. Do not
  // use child after this line.
  child->DeleteIfReleased();
  VM::ReturnNil(retSlot);
}

void DIsAttached(int, int retSlot) {
  ComponentContainer* c = This();
  VM::ReturnBool(retSlot, c != nullptr && c->mpParent != nullptr);
}

void DGetPosition(int, int retSlot) {
  ComponentContainer* c = This();
  if (c == nullptr) {
    VM::ReturnNil(retSlot);
    return;
  }
  const V_t position = c->GetWorldPosition();
  // The container's own rotation is not reported: the angle handed over is a constant 0.
  VM::ReturnTableOrNil(retSlot, DScriptMgr::PosAngle2Table(&position, 0.0f));
}

void DReset(int, int retSlot) {
  ComponentContainer* c = This();
  if (c == nullptr) return;
  c->PersistenceReset();
  VM::ReturnNil(retSlot);
}

// ---- "componentmgr" ----

// The placement of a script-made container: turned about the vertical axis
// by the table's angle, at its position.
bool Placement(int nArgs, Mtx_t* m) {
  // Checks the arguments for both create functions, including the id in slot 1 and the Boolean in
  // slot 3 that it does not use itself, so the callers can read those once it returns true. On
  // false the matrix has not been written.
  if (!VM::ArgIs(nArgs, 1, VM::TYPE_USERDATA) || !VM::ArgIs(nArgs, 2, VM::TYPE_TABLE) ||
      !VM::ArgIs(nArgs, 3, VM::TYPE_BOOLEAN)) {
    return false;
  }
  V_t position{};
  float angle = 0.0f;
  DScriptMgr::Table2PosAngle(VM::Table(nArgs, 2), &position, &angle);
  // An angle of 0 becomes a quarter turn, and an angle of pi / 2 becomes no turn. Callers pass an
  // uninitialised matrix, so this call has to come first and fill the rows above the last one; the
  // position then goes into row 3.
  Mtx_EulerY(m, kHalfPi - angle);
  m->m[3][0] = position.x;
  m->m[3][1] = position.y;
  m->m[3][2] = position.z;
  m->m[3][3] = 1.0f;
  return true;
}

void DCreate(int nArgs, int retSlot) {
  Mtx_t placement;
  if (!Placement(nArgs, &placement)) {
    VM::Error("ComponentContainerMgr::DCreate - Error, Syntax is componentmgr:create('archetype', position, "
              "instantdelete) ***\n");
    return;
  }
  ComponentContainer* c =
      ComponentContainerMgr::CreateContainer(&placement, VM::Userdata(nArgs, 1), VM::Bool(nArgs, 3), 0, 0, nullptr);
  // A null container is reported as a full pool, and the script gets no table.
  if (c == nullptr) {
    VM::Error("ComponentContainerMgr::DCreate - Error, Couldn't create container, no space left in pool\n");
    return;
  }
  VM::ReturnTableOrNil(retSlot, c->GetTalmyrTable());
}

void DCreateFromRomInstance(int nArgs, int retSlot) {
  Mtx_t placement;
  if (!Placement(nArgs, &placement)) {
    VM::Error("ComponentContainerMgr::DCreateFromRomInstance - Error, Syntax is "
              "componentmgr:createfromrominstance('name', position, instantdelete) ***\n");
    return;
  }
  const u32 name = VM::Userdata(nArgs, 1);
  const int instantDelete = VM::Bool(nArgs, 3) ? 1 : 0;
  // The entry serves only to reach the instance record while the container is made. Each path that
  // leaves this function after the null test below must delete it exactly once.
  StreamedInstance* entry = StreamedInstance_Create(name, 0, 0);
  if (entry == nullptr) {
    VM::Error("ComponentContainerMgr::DCreateFromRomInstance - Error, couldn't find rom instance '%s'", NameText(name));
    return;
  }
  // The entry can exist before its record is there. No container is made in that case, and the
  // entry is deleted before returning.
  if (entry->RomInstance() == nullptr) {
    VM::Error("ComponentContainerMgr::DCreateFromRomInstance - Error, rom instance '%s' is not loaded yet",
              NameText(name));
    entry->Delete(0);
    return;
  }
  ComponentContainer* c = ComponentContainerMgr::CreateContainer(&placement, entry, instantDelete, 0, nullptr);
  // Deleted before the result is tested, so success and a failed creation share this one call.
  entry->Delete(0);
  if (c == nullptr) {
    VM::Error("ComponentContainerMgr::DCreateFromRomInstance - Error, Couldn't create container, no space left in "
              "pool\n");
    return;
  }
  VM::ReturnTableOrNil(retSlot, c->GetTalmyrTable());
}

}  // namespace

// ---- the container's script object ----

bool ComponentContainer::IsTalmyrType(int typeId) {
  // Answers to its own type id and to whatever the base class accepts, so lookups by either type
  // find a container.
  return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId);
}

VM::VMObject* ComponentContainer::GetTalmyrClass() {
  // The function fills the class table with the natives above. DestroyTalmyrClass must release
  // this same pointer.
  return NativeClass::Table(&ComponentContainer_pClassTable, [](VM::VMObject* table) {
    static constexpr NativeClass::Function kFunctions[] = {
        {"name", "componentcontainer_name", -1, DName},
        {"message", "componentcontainer_message", -1, DMessage},
        {"release", "componentcontainer_release", 1, DRelease},
        {"addchild", "componentcontainer_addchild", 4, DAddChild},
        {"removechild", "componentcontainer_removechild", 2, DRemoveChild},
        {"isattached", "componentcontainer_isattached", 1, DIsAttached},
        {"getposition", "componentcontainer_getposition", 1, DGetPosition},
        {"reset", "componentcontainer_reset", 1, DReset},
    };
    NativeClass::AddFunctions(table, kFunctions);
  });
}

void ComponentContainer::DestroyTalmyrClass() { NativeClass::Release(&ComponentContainer_pClassTable); }

void ComponentContainer::InitTalmyrFields(VM::VMObject* table) {
  // Base fields go in first, then the component tables, so that the loop below works on a table
  // the base class has already set up.
  TalmyrObject::InitTalmyrFields(table);
  const u32 n = GetNumComponents();
  for (u32 i = 0; i < n; ++i) {
    Component* c = GetComponent(i);
    VM::VMObject* componentTable = c->GetTalmyrTable();
    // A component without a script table gets no field in the container's table.
    if (componentTable == nullptr) continue;
    VM::VarType value;
    VM::SetTable(&value, componentTable);
    // The key is the component's name id. Components that share a name also share this key, so
    // scripts can reach only one of them through it.
    VM::SetTableVar(table, c->GetName(), &value);
  }
}

// ---- the global "componentmgr" ----

void ContainerScript_CreateGlobal() {
  // Publishes the table under the same id that ContainerScript_Destroy later sets to nil.
  NativeClass::PublishGlobal(&ComponentMgr_pClassTable, kComponentMgrGlobal, [](VM::VMObject* table) {
    static constexpr NativeClass::Function kFunctions[] = {
        {"create", "componentmgr_create", 4, DCreate},
        {"createfromrominstance", "componentmgr_createfromrominstance", 4, DCreateFromRomInstance},
    };
    NativeClass::AddFunctions(table, kFunctions);
  });
}

void ContainerScript_Destroy() {
  if (VM::IsCreated()) {
    // Its class table goes: the global must not keep a table that reads it.
    const VM::VarType nil{};
    // Written only when the global exists, so shutting down does not create an entry for one that
    // was never published.
    if (VM::GetVar(kComponentMgrGlobal) != nullptr) VM::SetVar(kComponentMgrGlobal, &nil);
  }
  // Both releases stand outside the test above, so they run even when the VM does not exist.
  ComponentContainer::DestroyTalmyrClass();
  NativeClass::Release(&ComponentMgr_pClassTable);
}
