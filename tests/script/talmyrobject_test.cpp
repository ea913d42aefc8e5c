// Native binding: script objects, class tables, natives called from scripts and
// scripts called from natives, and userdata that names no live object.
#include "tests/script/vmtest.h"

#include "script/dscriptmgr.h"
#include "script/talmyrobject.h"
#include "tests/script/scripttest.h"

namespace {

using namespace vmtest;
using VM::VarType;
using VM::VMObject;

// A small native class with two methods: add(n) and get().
class Counter : public TalmyrObject {
 public:
  static constexpr int kTypeId = static_cast<int>(Halvoran::Crc32("counter").Value());
  // One class table serves the whole class; null means it is not built yet. It lives in the
  // machine's object pool, so this pointer must not outlast the machine.
  static inline VMObject* Counter_pClassTable = nullptr;

  // Falls back to the base class, so a Counter also answers to kTalmyrTypeId, which the last part
  // of the forged key test relies on.
  bool IsTalmyrType(int typeId) override { return typeId == kTypeId || TalmyrObject::IsTalmyrType(typeId); }
  VMObject* GetTalmyrClass() override {
    if (Counter_pClassTable == nullptr) {
      Counter_pClassTable = VM::NewTable(nullptr);
      // A new table is a temporary with no reference, and instances hold none on their class.
      // Without this lock a collection would free the table while the static pointer still named
      // it.
      VM::LockObject(Counter_pClassTable);
      // Scripts look the method up by the short name, while the function itself carries the
      // qualified one. The 2 counts the object as well as the number.
      DScriptMgr::AddClassFunction(Counter_pClassTable, "add", "counter_add", 2, DAdd, nullptr);
      DScriptMgr::AddClassFunction(Counter_pClassTable, "get", "counter_get", 1, DGet, nullptr);
    }
    return Counter_pClassTable;
  }
  // Gives back the lock taken in GetTalmyrClass. Clearing the pointer makes the next call build a
  // new table, and the null check lets a test that never built one pass through.
  static void DestroyTalmyrClass() {
    if (Counter_pClassTable) VM::UnlockObject(Counter_pClassTable);
    Counter_pClassTable = nullptr;
  }

  static void DAdd(int nArgs, int retSlot) {
    auto* self = static_cast<Counter*>(GetThis(kTypeId));
    if (self == nullptr) {
      VM::Error("*** Counter::DAdd - Error, could not find Talmyr Object ***\n");
      return;
    }
    // The object is argument 0, so add(n) arrives with nArgs of 2 and the number in slot 1. Both
    // error paths return without touching the result slot.
    if (nArgs < 2 || VM::mpStack[1].type != VM::TYPE_NUMBER) {
      VM::Error("Counter::DAdd, Error, syntax is counter:add(number)");
      return;
    }
    self->value += VM::mpStack[1].GetNumber();
    VM::ReturnNumber(retSlot, self->value);
  }
  static void DGet(int, int retSlot) {
    // Unlike DAdd, a missing object is not reported here; the result slot is just left unwritten.
    if (auto* self = static_cast<Counter*>(GetThis(kTypeId))) VM::ReturnNumber(retSlot, self->value);
  }

  // The running total lives in the native object, not in its table, so the tests can read it
  // directly to see whether a call got through.
  float value = 0;
};

class BindingTest : public VmTest {
 protected:
  void TearDown() override {
    // Must come before the base teardown: the unlock works on an object of the machine, and the
    // next test must start with no class table.
    Counter::DestroyTalmyrClass();
    VmTest::TearDown();
  }

  // m(obj, n): return obj:<method>(n), assembled as the compiler would.
  static VMObject* MethodCall(const char* method, int nScriptArgs) {
    Asm a;
    a.ab16(VM::OP_MOVE, 0, 4);
    if (nScriptArgs > 0) a.ab16(VM::OP_MOVE, 1, 5);
    // Looks the method up in the object in slot 0 and puts it in slot 2, calls it with arguments
    // from slot 4 and returns slot 3. With one script argument the count is 2: the object copied
    // to slot 4 and n copied to slot 5.
    a.ab16(VM::OP_GETFIELD, 0, 2).word(static_cast<s32>(Id(method))).call(2, 4, 1 + nScriptArgs, 3).ret(3);
    return Function(a, 2);
  }
};

TEST_F(BindingTest, ScriptsCallMethodsOfNativeObjectsThroughTheClassTable) {
  auto* counter = new Counter;
  VMObject* table = counter->GetTalmyrTable();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(counter->GetTalmyrTable(), table);
  EXPECT_EQ(table->classTable.get(), Counter::Counter_pClassTable);
  // The one reference is the native object's own, as no global or table holds the value yet.
  EXPECT_EQ(table->refCount, 1);

  VMObject* add = MethodCall("add", 1);
  // The total carries over between calls: 0 + 5 gives 5, then 5 + 2.5 gives 7.5. Looking up "GET"
  // then finds "get", because name ids ignore case.
  EXPECT_EQ(Run(add, {Table(table), Num(5)}).GetNumber(), 5.0f);
  EXPECT_EQ(Run(add, {Table(table), Num(2.5f)}).GetNumber(), 7.5f);
  EXPECT_EQ(Run(MethodCall("GET", 0), {Table(table)}).GetNumber(), 7.5f);
  const VarType* fn = VM::GetTableVar(Counter::Counter_pClassTable, Id("add"));
  EXPECT_EQ(VM::GetFunctionData(VM::GetFunction(fn))->nameId, Id("counter_add"));
  EXPECT_EQ(VM::GetVar(Id("counter_add")), nullptr);  // the qualified name is not a global

  // The table outlives its object; methods then find nothing and report.
  const VarType held = Table(table);
  // The global adds a second reference. Deleting the counter takes away its own, which leaves 1
  // and keeps the table readable for the checks below.
  VM::SetVar(Id("held"), &held);
  delete counter;
  EXPECT_EQ(table->kind, VM::KIND_TABLE);
  EXPECT_EQ(table->refCount, 1);
  const int errors = VM::GetErrorCount();
  // Slot 3 is the result slot in the code MethodCall assembles. The marker shows that DAdd
  // returned before writing to it.
  VM::maFullStack[3] = Num(123);
  Run(add, {Table(table), Num(1)});
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_STREQ(VM::GetLastError(), "*** Counter::DAdd - Error, could not find Talmyr Object ***\n");
  EXPECT_EQ(VM::maFullStack[3].GetNumber(), 123.0f);  // no result written
}

TEST_F(BindingTest, IsCreatedFollowsActivationAndTheBuiltInsTestTypes) {
  DScriptMgr::AddFunction("iscreated", 1, TalmyrObject::DIsCreated, nullptr);
  DScriptMgr::AddFunction("istable", 1, TalmyrObject::DIsTable, nullptr);
  DScriptMgr::AddFunction("isuserdata", 1, TalmyrObject::DIsUserdata, nullptr);
  // The argument goes in slot 0 and the result far above it. Clearing the result slot first means
  // a function that wrote nothing shows up as nil and fails the type check, instead of passing on
  // an old boolean.
  auto call = [](const char* name, const VarType& arg) {
    VM::maFullStack[0] = arg;
    VM::maFullStack[kResult] = VarType{};
    VM::Call(Id(name), 0, 1, kResult);
    EXPECT_EQ(VM::maFullStack[kResult].type, VM::TYPE_BOOLEAN) << name;
    return VM::maFullStack[kResult].value != 0;
  };

  auto* counter = new Counter;
  const VarType object = Table(counter->GetTalmyrTable());
  EXPECT_TRUE(call("iscreated", object));
  // Deactivation hides the object from lookups although it still exists and its table still
  // carries its key. Activating it makes the same table value work again.
  counter->TalmyrDeactivate();
  EXPECT_FALSE(call("iscreated", object));
  EXPECT_EQ(Counter::GetThis(&object, Counter::kTypeId), nullptr);
  counter->TalmyrActivate();
  EXPECT_TRUE(call("iscreated", object));
  EXPECT_EQ(Counter::GetThis(&object, Counter::kTypeId), counter);

  EXPECT_FALSE(call("iscreated", VarType{}));
  EXPECT_FALSE(call("iscreated", Table(VM::NewTable(nullptr))));  // a plain table has no object key
  EXPECT_FALSE(call("iscreated", Num(1)));
  EXPECT_TRUE(call("istable", object));
  EXPECT_FALSE(call("istable", Userdata(1)));
  EXPECT_TRUE(call("isuserdata", Userdata(Id("x"))));
  EXPECT_FALSE(call("isuserdata", Num(1)));
  delete counter;
  // The value still holds the table's word after the object is gone, and asking about it must give
  // false.
  EXPECT_FALSE(call("iscreated", object));
}

// Whatever a script stores under the object key, natives get a live object of
// their class or null.
TEST_F(BindingTest, ForgedAndStaleObjectKeysFindNoObject) {
  auto* counter = new Counter;
  auto* gone = new Counter;
  // The handle has to be read before the delete, and the delete must come before the next Counter
  // is made, so that the new one gets the same slot and differs by its generation.
  const u32 staleHandle = gone->GetTalmyrHandle();
  delete gone;
  auto* reuser = new Counter;  // takes the freed handle slot with a new generation
  EXPECT_NE(reuser->GetTalmyrHandle(), staleHandle);
  EXPECT_EQ(TalmyrObject::FromTalmyrHandle(staleHandle), nullptr);

  struct Case {
    const char* what;
    VarType key;
  };
  const u32 handle = counter->GetTalmyrHandle();
  // A handle keeps its index in the low 18 bits and its generation above them. Setting the bits of
  // 0x3FFFF keeps the generation but picks the highest index, and adding 1 << 18 keeps the index
  // but raises the generation by one. The last case has the right bits under the wrong type.
  const Case cases[] = {
      {"zero", Userdata(0)},
      {"native address", Userdata(host::Arena_ToOffset(counter))},
      {"stale handle", Userdata(staleHandle)},
      {"index past the table", Userdata((handle & ~0x3FFFFu) | 0x3FFFF)},
      {"wrong generation", Userdata(handle + (1u << 18))},
      {"a name id", Userdata(Id("x"))},
      {"handle bits as a number", VarType{VM::TYPE_NUMBER, 0, handle}},
  };
  VMObject* add = MethodCall("add", 1);
  for (const Case& c : cases) {
    // The forged table gets the real class table so that the script does find "add" and enters
    // DAdd. The one error expected below is then DAdd's own, not a failed method lookup.
    VMObject* forged = VM::NewTable(counter->GetTalmyrClass());
    VM::SetTableVar(forged, TalmyrObject::ObjectKey(), &c.key);
    const VarType v = Table(forged);
    EXPECT_EQ(TalmyrObject::GetThis(&v, Counter::kTypeId), nullptr) << c.what;
    EXPECT_FALSE(TalmyrObject::IsCreated(&v)) << c.what;
    const int errors = VM::GetErrorCount();
    Run(add, {v, Num(1)});
    EXPECT_EQ(VM::GetErrorCount(), errors + 1) << c.what;
  }
  // The live counter was never added to, even by keys made from its own handle.
  EXPECT_EQ(counter->value, 0.0f);

  // A copy of a live object's key works; the type id must fit the class.
  VMObject* copy = VM::NewTable(nullptr);
  // The copy has no class table, because GetThis goes by the object key and not by the table that
  // holds it.
  const VarType live = Userdata(handle);
  VM::SetTableVar(copy, TalmyrObject::ObjectKey(), &live);
  const VarType v = Table(copy);
  EXPECT_EQ(TalmyrObject::GetThis(&v, Counter::kTypeId), counter);
  EXPECT_EQ(TalmyrObject::GetThis(&v, TalmyrObject::kTalmyrTypeId), counter);
  EXPECT_EQ(TalmyrObject::GetThis(&v, static_cast<int>(Id("soundemitter"))), nullptr);
  delete reuser;
  delete counter;
}

int gSeenSafeIndex = -1;
// Starts at 0 so that the -1 expected later can only come from a call.
int gSeenRetSlot = 0;

// each(fn): calls fn(10) from native code and returns its result + 1.
void DEach(int nArgs, int retSlot) {
  VMObject* fn = nArgs >= 1 ? VM::GetFunction(&VM::mpStack[0]) : nullptr;
  if (fn == nullptr) return;
  // The safe index is the first slot above this call's arguments, counted from mpStack. The
  // callback's argument and its result share that slot, so the 10 is gone once the call returns.
  const int s = VM::mnSafeStackIndex;
  VM::SetNumber(&VM::mpStack[s], 10);
  VM::Call(fn, s, 1, s);
  // Read after the nested call to show that the index was put back to this function's own value.
  gSeenSafeIndex = VM::mnSafeStackIndex;
  VM::ReturnNumber(retSlot, VM::mpStack[s].GetNumber() + 1);
}

// Returns its registration's userdata and remembers the result slot it got.
void DUserdata(int, int retSlot) {
  gSeenRetSlot = retSlot;
  VM::ReturnNumber(retSlot, static_cast<float>(reinterpret_cast<uintptr_t>(VM::GetCurrentFunctionUserdata())));
}

TEST_F(BindingTest, NativesAndScriptsCallEachOtherWithTheSafeIndex) {
  DScriptMgr::AddFunction("each", 1, DEach, nullptr);
  DScriptMgr::AddFunction("ud_a", 0, DUserdata, reinterpret_cast<void*>(7));
  DScriptMgr::AddFunction("ud_b", 0, DUserdata, reinterpret_cast<void*>(8));
  // cb(x): return x + ud_a()
  Asm cb;
  // x stays in slot 0, ud_a is fetched to slot 1 and its result lands in slot 3; the sum goes to
  // slot 4.
  cb.a24(VM::OP_GETGLOBAL, 1).word(static_cast<s32>(Id("ud_a"))).call(1, 2, 0, 3).abc(VM::OP_ADD, 0, 3, 4).ret(4);
  Global("cb", cb, 1);
  // main(): return each(cb)
  Asm main;
  main.a24(VM::OP_GETGLOBAL, 1).word(static_cast<s32>(Id("each"))).a24(VM::OP_GETGLOBAL, 3);
  main.word(static_cast<s32>(Id("cb"))).call(1, 3, 1, 2).ret(2);
  // The callback gets 10 and adds ud_a's 7, and each adds 1 to the 17 it gets back.
  EXPECT_EQ(Run(Function(main)).GetNumber(), 18.0f);
  // The index is 1 inside each, which has one argument. Outside calls it is 0 again and no
  // userdata is current.
  EXPECT_EQ(gSeenSafeIndex, 1);
  EXPECT_EQ(VM::mnSafeStackIndex, 0);
  EXPECT_EQ(VM::GetCurrentFunctionUserdata(), nullptr);

  VM::Call(Id("ud_b"), 0, 0, kResult);
  EXPECT_EQ(VM::maFullStack[kResult].GetNumber(), 8.0f);
  // A result slot of -1 reaches the native as it is, so natives cannot assume that the slot is a
  // valid index.
  VM::Call(Id("ud_b"), 0, 0, -1);
  EXPECT_EQ(gSeenRetSlot, -1);
}

int gLastArgCount = -1;
// The two functions return different numbers, so the result tells which registration is in force.
void DFirst(int, int retSlot) { VM::ReturnNumber(retSlot, 1); }
void DSecond(int nArgs, int retSlot) {
  gLastArgCount = nArgs;
  VM::ReturnNumber(retSlot, 2);
}

TEST_F(BindingTest, RegistrationReplacesGlobalsAndArgumentCountsAreNotChecked) {
  DScriptMgr::AddFunction("twice", 0, DFirst, nullptr);
  // The names differ in case alone and share one id, so this replaces the first registration.
  DScriptMgr::AddFunction("Twice", 2, DSecond, nullptr);
  for (int i = 0; i < 5; ++i) VM::maFullStack[i] = Num(static_cast<float>(i));
  // Five arguments go to a function registered with 2. The native sees all 5, and the registered
  // count stays 2.
  VM::Call(Id("twice"), 0, 5, kResult);
  EXPECT_EQ(VM::maFullStack[kResult].GetNumber(), 2.0f);
  EXPECT_EQ(gLastArgCount, 5);
  EXPECT_EQ(VM::GetFunctionData(VM::GetFunction(VM::GetVar(Id("twice"))))->nParams, 2);

  // A call of a name that holds no function reports and gives Nil; called
  // every frame, it is counted each time but written to the log once a name.
  scripttest::LogCapture log;
  const int errorsBefore = VM::GetErrorCount();
  for (int frame = 0; frame < 3; ++frame) {
    // The marker shows that the failed call itself writes nil.
    VM::maFullStack[kResult] = Num(1);
    VM::Call(Id("nothing"), 0, 0, kResult);
    EXPECT_EQ(VM::maFullStack[kResult].type, VM::TYPE_NIL);
    VM::Call(Id("nothing either"), 0, 0, kResult);
  }
  // Three frames with two names make 6 counted errors, against 2 lines in the log.
  EXPECT_EQ(VM::GetErrorCount() - errorsBefore, 6);
  EXPECT_EQ(log.Count("which holds no function"), 2) << log.Text();
}

}  // namespace
