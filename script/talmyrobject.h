// The base of every native object that scripts can see.
//
// A TalmyrObject has one script table, made on first use with its class's
// class table and locked for the object's life. The table holds the object
// under the object key (the name id of "_talmyrobject") as a Userdata word:
// a generation-checked handle, never an address. A handle of an object that
// has since been destroyed, or a word a script made up, finds no object, so
// natives receive null instead of a dangling pointer.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"
#include "script/vmobject.h"

class TalmyrObject : public HeapAllocated {
 public:
  // The script type id of the base class: the name id of "default".
  static constexpr int kTalmyrTypeId = static_cast<int>(0xE35E00DFu);

  TalmyrObject();
  virtual ~TalmyrObject();

  TalmyrObject(const TalmyrObject&) = delete;
  TalmyrObject& operator=(const TalmyrObject&) = delete;

  // Fills a freshly made script table; the base stores the object key.
  // Derived classes may add fields and call the base.
  virtual void InitTalmyrFields(VM::VMObject* table);
  // True for the class's script type id and its bases'; the base class knows
  // only the id of "default".
  virtual bool IsTalmyrType(int typeId);
  // The class table of the object's class; the base has none.
  virtual VM::VMObject* GetTalmyrClass();

  // The script table, made (and locked) on first call; null when the VM has
  // no room for it.
  VM::VMObject* GetTalmyrTable();
  // Sets the object key to 0, releases the table and forgets it.
  void ClrTalmyrTable();
  // Stores this object (again) under the object key, making the table if needed.
  void TalmyrActivate();
  // Stores 0 under the object key: scripts see the object as not created.
  void TalmyrDeactivate();

  // The Userdata word that stands for this object in scripts (never 0 for a
  // live object, unless the handle table is full).
  u32 GetTalmyrHandle();
  // The live object of a handle, or null.
  static TalmyrObject* FromTalmyrHandle(u32 handle);

  // False for Nil and for anything but a table whose object key names a live object.
  static bool IsCreated(const VM::VarType* v);
  // The native object of the running method: the one under the object key of
  // the table in argument 0. Null when that is not such a table, when the
  // object is gone, or when it is not of the class typeId names (or derived
  // from it).
  static TalmyrObject* GetThis(int typeId);
  static TalmyrObject* GetThis(const VM::VarType* v, int typeId);

  // The name id of "_talmyrobject".
  static u32 ObjectKey();

  // Built-in script functions ("iscreated", "istable", "isuserdata",
  // "pausescripttimer").
  static void DIsCreated(int nArgs, int retSlot);
  static void DIsTable(int nArgs, int retSlot);
  static void DIsUserdata(int nArgs, int retSlot);
  // pausescripttimer(on): DScriptMgr::Pause of the argument's value word; the
  // argument is meant to be a Boolean. No result.
  static void DPauseScriptTimer(int nArgs, int retSlot);

 private:
  VM::VMObject* mpTalmyrTable = nullptr;
  u32 mvTalmyrHandle = 0;
};
