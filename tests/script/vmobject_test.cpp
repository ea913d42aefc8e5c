// Script values, the object pool, reference counts, temporaries, tables and globals.
#include "tests/script/vmtest.h"

#include <climits>
#include <functional>
#include <limits>

#include "core/mempool.h"

namespace {

using namespace vmtest;
using VM::VarType;
using VM::VMObject;

using ObjectTest = VmTest;

// Counts the entries of the table itself, without those of its class table. The count travels
// through the context pointer, as the callback captures nothing.
int CountEntries(VMObject* table) {
  int n = 0;
  VM::TableCall(
      table, [](int, VarType*, void* ctx) { ++*static_cast<int*>(ctx); }, &n);
  return n;
}

TEST_F(ObjectTest, ObjectsComeFromTheTopOfTheFreeStackAndThePoolIsRefusedWhenSpent) {
  VMObject* first = VM::NewString("a");
  ASSERT_NE(first, nullptr);
  // The free stack hands out the highest index first. A new object has no reference and stands in
  // the list of temporaries, here at its first place.
  EXPECT_EQ(VM::ObjectIndex(first), VM::kMaxObjects - 1);
  EXPECT_EQ(first->refCount, 0);
  EXPECT_EQ(first->tempIndex, 0);

  // Starts at 1 because the first string already took a slot.
  for (int i = 1; i < VM::kMaxObjects; ++i) ASSERT_NE(VM::NewString("x"), nullptr);
  const int errors = VM::GetErrorCount();
  EXPECT_EQ(VM::NewString("one too many"), nullptr);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);

  // No string was ever referenced, so one collection empties the temporaries and fills the free
  // stack again.
  VM::CollectGarbage();
  EXPECT_EQ(VM::mnFreeObjects, VM::kMaxObjects);
  EXPECT_EQ(VM::mnTempObjects, 0);
  EXPECT_EQ(first->kind, VM::KIND_FREE);
}

TEST_F(ObjectTest, TableBucketPoolExhaustionRefusesTheTableAndGivesTheSlotBack) {
  std::vector<VMObject*> tables;
  for (int i = 0; i < VM::kTablePoolSize; ++i) tables.push_back(VM::NewTable(nullptr));
  ASSERT_NE(tables.back(), nullptr);
  const int freeBefore = VM::mnFreeObjects;
  // Object slots are still free here; it is the bucket pool that has run out. The unchanged counts
  // show that the refused table stays neither in a slot nor among the temporaries.
  EXPECT_EQ(VM::NewTable(nullptr), nullptr);
  EXPECT_EQ(VM::mnFreeObjects, freeBefore);
  EXPECT_EQ(VM::mnTempObjects, VM::kTablePoolSize);
}

TEST_F(ObjectTest, AllocationFailuresGiveTheSlotBack) {
  // A lone return passes the code check, so the script function case fails for lack of memory and
  // not for its code.
  const s32 code[] = {VM::OP_RETURN};
  struct Case {
    const char* what;
    std::function<VMObject*()> make;
  };
  const Case cases[] = {
      {"string", [] { return VM::NewString("text"); }},
      {"script function", [&] { return VM::NewFunction(1, 0, code, 1, 0); }},
      {"native function", [] { return VM::NewFunction(1, 0, [](int, int) {}, nullptr); }},
  };
  for (const Case& c : cases) {
    // The marker is the newest temporary. If a failed allocation left its half-made object in the
    // list, the marker would no longer be last and the next string would not get the index right
    // after it.
    VMObject* before = VM::NewString("marker");
    Mem_FailAllocation(c.what == std::string("script function") ? 2 : 1);  // past the code check's own block
    EXPECT_EQ(c.make(), nullptr) << c.what;
    // Failing is switched off before the checks, since the next string has to succeed.
    Mem_FailAllocation(0);
    EXPECT_EQ(VM::mavTempObjects[VM::mnTempObjects - 1], VM::ObjectIndex(before)) << c.what;
    EXPECT_EQ(VM::NewString("next")->tempIndex, before->tempIndex + 1) << c.what;
  }
}

// Numbers handed to native code as integers saturate; NaN is 0.
TEST(NumberConversion, NumbersSaturateToTheIntegerRange) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float in;
    int asInt;
    u32 asU32;
  };
  // Fractions are cut toward zero, so -2.9 gives -2, or 0 as unsigned. 3e9 is above INT_MAX but
  // fits a u32, so only the signed result is clamped. A plain cast of a value out of range, or of
  // NaN, would be undefined in C++.
  const Case cases[] = {{2.9f, 2, 2},           {-2.9f, -2, 0},          {1e10f, INT_MAX, UINT32_MAX},
                        {-1e10f, INT_MIN, 0},   {3e9f, INT_MAX, 3000000000u}, {inf, INT_MAX, UINT32_MAX},
                        {-inf, INT_MIN, 0},     {nan, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(VM::NumberToInt(c.in), c.asInt) << c.in;
    EXPECT_EQ(VM::NumberToU32(c.in), c.asU32) << c.in;
  }
}

TEST(ObjectTestNoMachine, AMachineWithoutMemoryRefusesWork) {
  // There is no fixture here, so the test sets up the heaps and destroys the machine itself.
  Mem_InitCoreHeaps();
  // Makes the first allocation inside Create fail. The calls that follow must then do nothing or
  // give null instead of reaching into pools that do not exist.
  Mem_FailAllocation(1);
  VM::Create();
  Mem_FailAllocation(0);
  EXPECT_FALSE(VM::IsCreated());
  EXPECT_EQ(VM::NewString("x"), nullptr);
  EXPECT_EQ(VM::NewTable(nullptr), nullptr);
  const VarType v{VM::TYPE_NUMBER, 0, 0};
  VM::SetVar(Id("g"), &v);
  EXPECT_EQ(VM::GetVar(Id("g")), nullptr);
  VM::Call(Id("g"), 0, 0, 0);
  VM::CollectGarbage();
  // A failed Create must not block a later one.
  VM::Create();
  EXPECT_TRUE(VM::IsCreated());
  VM::Destroy();
}

TEST_F(ObjectTest, LockTakesAnObjectOffTheTemporariesAndTheLastUnlockDeletesIt) {
  VMObject* a = VM::NewString("a");
  VMObject* b = VM::NewString("b");
  VMObject* c = VM::NewString("c");
  // Locking gives the first reference and ends the object's time as a temporary, which an index of
  // -1 marks.
  VM::LockObject(a);
  // The last temporary moves into a's place.
  EXPECT_EQ(a->tempIndex, -1);
  EXPECT_EQ(c->tempIndex, 0);
  EXPECT_EQ(b->tempIndex, 1);
  EXPECT_EQ(VM::mnTempObjects, 2);

  // Two locks need two unlocks: the count goes from 2 to 1 and the string stays, then to 0 and it
  // is freed at once, without a collection.
  VM::LockObject(a);
  VM::UnlockObject(a);
  EXPECT_EQ(a->kind, VM::KIND_HEAPSTRING);
  VM::UnlockObject(a);
  EXPECT_EQ(a->kind, VM::KIND_FREE);

  // An unlock with no reference left is refused, not counted below zero.
  const int errors = VM::GetErrorCount();
  VM::UnlockObject(b);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_EQ(b->refCount, 0);
}

TEST_F(ObjectTest, CollectionDeletesWhatOnlyStackSlotsHoldAndKeepsWhatGlobalsHold) {
  // A stack slot counts no reference, so this table remains a mere temporary, while the global
  // below holds one on the other table.
  VM::maFullStack[0] = Table(VM::NewTable(nullptr));
  const VarType kept = Table(VM::NewTable(nullptr));
  VM::SetVar(Id("kept"), &kept);

  VM::CollectGarbage();
  EXPECT_EQ(VM::GetTable(&VM::maFullStack[0]), nullptr);  // the stale slot finds nothing
  ASSERT_NE(VM::GetTable(VM::GetVar(Id("kept"))), nullptr);
  EXPECT_EQ(VM::GetTable(VM::GetVar(Id("kept")))->refCount, 1);
}

TEST_F(ObjectTest, ReplacingTheOnlyReferenceToATableReleasesEverythingItHeld) {
  VMObject* outer = VM::NewTable(nullptr);
  VMObject* inner = VM::NewTable(nullptr);
  VMObject* text = VM::NewString("leaf");
  VarType v = Str("x");
  VM::SetString(&v, text);
  VM::SetTableVar(inner, Id("s"), &v);
  v = Table(inner);
  VM::SetTableVar(outer, Id("inner"), &v);
  v = Table(outer);
  VM::SetVar(Id("g"), &v);
  // Both counts are taken after everything is built, so the differences below come from the
  // release alone.
  const int freeBefore = VM::mnFreeObjects;
  const int entriesBefore = VM::mpTableEntryPool->GetNumFree();

  const VarType nil{};
  // Dropping outer releases inner, which in turn releases the string. That gives back three
  // objects and two entries, "inner" in outer and "s" in inner, with no collection needed.
  VM::SetVar(Id("g"), &nil);
  EXPECT_EQ(outer->kind, VM::KIND_FREE);
  EXPECT_EQ(inner->kind, VM::KIND_FREE);
  EXPECT_EQ(text->kind, VM::KIND_FREE);
  EXPECT_EQ(VM::mnFreeObjects, freeBefore + 3);
  EXPECT_EQ(VM::mpTableEntryPool->GetNumFree(), entriesBefore + 2);
}

TEST_F(ObjectTest, StoringAValueOverItselfKeepsIt) {
  VMObject* t = VM::NewTable(nullptr);
  VMObject* child = VM::NewTable(nullptr);
  VarType v = Table(child);
  VM::SetTableVar(t, Id("x"), &v);
  // The source pointer leads into the very entry being written, which holds the only reference to
  // the child. The new value must be counted before the old one is released, or the child would be
  // freed on the way.
  VM::SetTableVar(t, Id("x"), VM::GetTableVar(t, Id("x")));
  EXPECT_EQ(child->kind, VM::KIND_TABLE);
  EXPECT_EQ(child->refCount, 1);

  VM::SetVar(Id("g"), &v);
  VM::SetVar(Id("g"), VM::GetVar(Id("g")));
  // One reference is the table's and one the global's; storing the global over itself adds none.
  EXPECT_EQ(child->refCount, 2);
}

TEST_F(ObjectTest, TableKeysFoldStringCaseAndKeepNumbersApartFromTheirText) {
  VMObject* t = VM::NewTable(nullptr);
  VarType key = Str("Speed");
  VarType v = Num(4);
  VM::SetTableVar(t, VM::MakeTableKey(&key), &v);
  EXPECT_EQ(VM::MakeTableKey(&key), Id("speed"));
  ASSERT_NE(VM::GetTableVar(t, Id("speed")), nullptr);

  const VarType one = Num(1);
  const VarType oneText = Str("1");
  EXPECT_NE(VM::MakeTableKey(&one), VM::MakeTableKey(&oneText));
  // A number is keyed by the bits of its float and a string by its name id, so 1 and "1" are
  // separate entries. Userdata is keyed by its own word.
  EXPECT_EQ(VM::MakeTableKey(&one), std::bit_cast<u32>(1.0f));
  EXPECT_EQ(VM::MakeTableKey(&oneText), Id("1"));
  const VarType ud = Userdata(0x1234);
  EXPECT_EQ(VM::MakeTableKey(&ud), 0x1234u);

  // Types that cannot be keys report and meet at key 0.
  for (VarType bad : {VarType{}, VarType{VM::TYPE_BOOLEAN, 0, 1}, Table(t)}) {
    const int errors = VM::GetErrorCount();
    EXPECT_EQ(VM::MakeTableKey(&bad), 0u);
    EXPECT_EQ(VM::GetErrorCount(), errors + 1);
    // The message must name the type that was refused.
    EXPECT_NE(std::string(VM::GetLastError()).find(VM::TypeName(bad.type)), std::string::npos);
  }
}

TEST_F(ObjectTest, StoringNilKeepsTheEntry) {
  VMObject* t = VM::NewTable(nullptr);
  const VarType nil{};
  // Assigning nil does not remove a key. A lookup then gives a pointer to a nil value, so callers
  // have to check the type as well as the pointer.
  VM::SetTableVar(t, 7, &nil);
  ASSERT_NE(VM::GetTableVar(t, 7), nullptr);
  EXPECT_EQ(VM::GetTableVar(t, 7)->type, VM::TYPE_NIL);
  EXPECT_EQ(CountEntries(t), 1);
}

TEST_F(ObjectTest, ClassTablesAreSearchedFirstAndOneLevelDeep) {
  VMObject* grand = VM::NewTable(nullptr);
  // Three levels: a and b have cls as their class, and cls has grand. A lookup in a reaches cls
  // but not grand, so "far" is not found.
  VMObject* cls = VM::NewTable(grand);
  VMObject* a = VM::NewTable(cls);
  VMObject* b = VM::NewTable(cls);
  VarType v = Num(1);
  VM::SetTableVar(grand, Id("far"), &v);
  VM::SetTableVar(cls, Id("speed"), &v);
  v = Num(2);
  VM::SetTableVar(a, Id("speed"), &v);  // found in the class table: changes it for every instance
  EXPECT_EQ(VM::GetTableVar(b, Id("speed"))->GetNumber(), 2.0f);
  // The assignment went to the class table, so the instance got no entry of its own.
  EXPECT_EQ(CountEntries(a), 0);
  EXPECT_EQ(VM::GetTableVar(a, Id("far")), nullptr);
  EXPECT_EQ(cls->refCount, 0);  // instances hold no reference on their class
}

TEST_F(ObjectTest, EntryPoolExhaustionLosesTheAssignmentWithAMessage) {
  VMObject* t = VM::NewTable(nullptr);
  const VarType v = Num(1);
  // Each new key takes one entry, so this loop uses up the whole pool. The key tried next must lie
  // outside the loop's range, or it would find an existing entry and need no new one.
  for (u32 k = 1; k <= static_cast<u32>(VM::kTableEntryPoolSize); ++k) VM::SetTableVar(t, k, &v);
  const int errors = VM::GetErrorCount();
  VM::SetTableVar(t, 0xFFFF, &v);
  EXPECT_EQ(VM::GetErrorCount(), errors + 1);
  EXPECT_STREQ(VM::GetLastError(), "Couldn't allocate memory for table key");
  EXPECT_EQ(VM::GetTableVar(t, 0xFFFF), nullptr);
}

TEST_F(ObjectTest, FlushVarsClearsOneFilesFunctionsAndOptionallyItsPlainGlobals) {
  // Functions carry the id of their file's name, and FlushVars picks them by it.
  const int tag = static_cast<int>(Id("level1.ds"));
  Asm body;
  body.a24(VM::OP_RETURN, 0);
  struct Entry {
    const char* name;
    VarType value;
    // Whether the global survives a flush with 0 as second argument. Plain numbers, booleans and
    // nils go; constants, strings, tables and userdata stay.
    bool keptByFull;
  };
  VarType constant = Num(5);
  constant.flags = VM::VARFLAG_CONSTANT;
  std::vector<Entry> globals = {
      {"n", Num(3), false},
      {"b", VarType{VM::TYPE_BOOLEAN, 0, 1}, false},
      {"nil", VarType{}, false},
      {"const", constant, true},
      {"s", Str("text"), true},
      {"t", Table(VM::NewTable(nullptr)), true},
      {"u", Userdata(9), true},
  };
  for (const Entry& g : globals) VM::SetVar(Id(g.name), &g.value);
  Global("mine", body, 0, tag);
  Global("theirs", body, 0, static_cast<int>(Id("level2.ds")));
  // Kept because the global no longer leads to the function after the flush, while its pool slot
  // can still be read to see that it is free.
  VMObject* mine = VM::GetFunction(VM::GetVar(Id("mine")));

  // With 1 the file's functions are released but their globals stay behind as nil, and the other
  // globals are left alone.
  VM::FlushVars(static_cast<u32>(tag), 1);
  ASSERT_NE(VM::GetVar(Id("mine")), nullptr);
  EXPECT_EQ(VM::GetVar(Id("mine"))->type, VM::TYPE_NIL);
  EXPECT_EQ(mine->kind, VM::KIND_FREE);
  for (const Entry& g : globals) EXPECT_NE(VM::GetVar(Id(g.name)), nullptr) << g.name;

  // With 0 the entries go too, "mine" among them, though it is already nil. The function of the
  // other file is kept.
  VM::FlushVars(static_cast<u32>(tag), 0);
  EXPECT_EQ(VM::GetVar(Id("mine")), nullptr);
  EXPECT_NE(VM::GetFunction(VM::GetVar(Id("theirs"))), nullptr);
  for (const Entry& g : globals) EXPECT_EQ(VM::GetVar(Id(g.name)) != nullptr, g.keptByFull) << g.name;
}

TEST_F(ObjectTest, ValueWordsThatAreNotLiveObjectsOfTheirTypeFindNothing) {
  VMObject* t = VM::NewTable(nullptr);
  VMObject* gone = VM::NewTable(nullptr);
  // The words are taken while both objects live. Locking and unlocking then frees one of them at
  // once, which leaves its word stale.
  const u32 word = VM::ObjectWord(t);
  const u32 goneWord = VM::ObjectWord(gone);
  VM::LockObject(gone);
  VM::UnlockObject(gone);

  struct Case {
    const char* what;
    VarType value;
  };
  // The first cases are words that do not name the start of a pool element. Then come a freed
  // object, a live table under the wrong type, and bits that were never an object word.
  const Case cases[] = {
      {"null word", VarType{VM::TYPE_TABLE, 0, 0}},
      {"inside an element", VarType{VM::TYPE_TABLE, 0, word + 4}},
      {"below the pool", VarType{VM::TYPE_TABLE, 0, word - 0x100000}},
      {"past the pool", VarType{VM::TYPE_TABLE, 0, word + 16 * VM::kMaxObjects}},
      {"freed object", VarType{VM::TYPE_TABLE, 0, goneWord}},
      {"table read as string", VarType{VM::TYPE_STRING, 0, word}},
      {"table read as function", VarType{VM::TYPE_FUNCTION, 0, word}},
      {"number bits", VarType{VM::TYPE_TABLE, 0, std::bit_cast<u32>(1.0f)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VM::GetObject(&c.value), nullptr) << c.what;
    EXPECT_EQ(VM::GetString(&c.value), nullptr) << c.what;
    // GetTable gives null here, and GetTableVar must accept that null table.
    EXPECT_EQ(VM::GetTableVar(VM::GetTable(&c.value), 1), nullptr) << c.what;
    VM::DecreaseObjectRef(&c.value);  // harmless
  }
  const VarType good = Table(t);
  EXPECT_EQ(VM::GetTable(&good), t);
}

TEST_F(ObjectTest, CodeThatFailsTheCheckIsRefused) {
  struct Case {
    const char* what;
    std::vector<s32> words;
  };
  // Each entry has one defect. In the jump into a string, target 2 is within the code but is the
  // text word of the instruction at 1. The string without its end has no zero byte before the code
  // runs out.
  const Case cases[] = {
      {"negative register", {VM::MakeA24(VM::OP_LOADNIL, -1)}},
      {"register past the stack", {VM::MakeAB16(VM::OP_MOVE, 0, 256)}},
      {"missing inline word", {VM::MakeA24(VM::OP_LOADNUMBER, 0)}},
      {"string without its end", {VM::MakeA24(VM::OP_LOADSTRING, 0), 0x41414141}},
      {"jump into a string", {VM::MakeA24(VM::OP_JUMP, 2), VM::MakeA24(VM::OP_LOADSTRING, 0), 0x00414141}},
      {"jump past the end", {VM::MakeA24(VM::OP_JUMP, 5)}},
      {"backward jump below 0", {VM::MakeAB16(VM::OP_JUMPIFTRUE, 0, -1)}},
      {"bad result slot", {VM::MakeABC(VM::OP_CALL, 0, 1, 0), 300}},
  };
  for (const Case& c : cases) {
    const int errors = VM::GetErrorCount();
    EXPECT_EQ(VM::NewFunction(1, 0, c.words.data(), static_cast<int>(c.words.size()), 0), nullptr) << c.what;
    EXPECT_EQ(VM::GetErrorCount(), errors + 1) << c.what;
  }
  // A jump just past the last word lands on the closing return.
  const s32 ok[] = {VM::MakeA24(VM::OP_JUMP, 1)};
  EXPECT_NE(VM::NewFunction(1, 0, ok, 1, 0), nullptr);
}

}  // namespace
