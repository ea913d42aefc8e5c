// A person driven by Talmyr through its script class "person": every
// function called from a script with its errors for wrong arguments, user
// animations, objects held at the hands following the animated markers,
// teleport with everything carried, attached objects, the carried object's
// flashlight and its exchange, the hair following the body, and the copy in a
// mirror with what it holds and wears.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "character/carryobject.h"
#include "character/character.h"
#include "character/cs_skelanim.h"
#include "character/personmarkers.h"
#include "character/personmath.h"
#include "character/personscript.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "entity/streamedinstance.h"
#include "render/components/meshcomponent.h"
#include "render/components/meshentry.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "tests/character/personworld_fixture.h"
#include "tests/entity/entitytest.h"
#include "tests/render/quietlayer.h"
#include "tools/discwriter/rominstancewriter.h"

namespace {

using entitytest::Id;
using personmath::Mul;
using personmath::Row;

constexpr int kResult = 100;
constexpr u32 kFlashlight = 0x0D7A22BFu;
constexpr u32 kLeftHandMarker = 0xFAFC5FC6u;   // marker name of type 0x61
constexpr u32 kRightHandMarker = 0x00F362A5u;  // marker name of type 0x62

// ---- a carried-object component and the calls the person makes on it ----

std::vector<std::string>& CarryLog() {
  static std::vector<std::string> log;
  return log;
}

// Says when it goes, so that a call made on it afterwards shows in the log.
class TestCarryComponent : public Component {
 public:
  TestCarryComponent(u32 name, ComponentContainer* owner) : Component(name, owner) {}
  ~TestCarryComponent() override {
    mbAlive = false;
    CarryLog().push_back("gone");
  }
  u32 GetType() override { return kCarryObjectType; }
  CarryObjectEventFn mpfEvent = nullptr;
  void* mpEventArg = nullptr;
  bool mbAlive = true;
};

class TestCarryFactory : public ComponentFactory {
 public:
  TestCarryFactory() { ComponentFactoryMgr::PreRegister(this); }
  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(kCarryObjectType, this);
    ArchetypeMgr::RegisterComponent(kCarryObjectType, 0, nullptr, 0);
  }
  Component* CreateComponent(u32 name, ComponentContainer* owner, const void*) override {
    return new TestCarryComponent(name, owner);
  }
};
TestCarryFactory sTestCarryFactory;

const CarryObjectOps kCarryOps = {
    [](Component*) { CarryLog().push_back("use"); return 1; },
    [](Component*, int arg) { CarryLog().push_back("equip " + std::to_string(arg)); },
    [](Component*, int arg) { CarryLog().push_back("unequip " + std::to_string(arg)); },
    [](Component*, PersonSim*) { CarryLog().push_back("acquire"); return 1; },
    // Reads the component, as the real one does.
    [](Component* c, PersonSim*) {
      CarryLog().push_back(static_cast<TestCarryComponent*>(c)->mbAlive ? "release" : "release after it went");
    },
    [](Component* c, CarryObjectEventFn fn, void* arg) {
      static_cast<TestCarryComponent*>(c)->mpfEvent = fn;
      static_cast<TestCarryComponent*>(c)->mpEventArg = arg;
    },
    nullptr,
    nullptr,
};

const char* const kArchetypes = R"(
<archetypes>
  <archetype name="self"/>
  <archetype name="torch">
    <component name="carry" type="carryobject"/>
    <component name="light" type="counter"/>
  </archetype>
  <archetype name="stone">
    <component name="rock" type="counter"/>
  </archetype>
  <archetype name="bell">
    <component name="ring" type="counter"/>
  </archetype>
  <archetype name="lantern">
    <component name="m" type="mesh">
      <crc32 name="MeshName" value="lantern"/>
    </component>
  </archetype>
  <archetype name="unlit">
    <component name="m" type="mesh">
      <crc32 name="MeshName" value="unlit"/>
    </component>
  </archetype>
</archetypes>
)";

// Mesh entries as the stream would hold them, by name: loaded or not yet.
// Each mesh drawn at once is kept with its matrix (whether loaded or not: the
// drawer is to ask first).
struct FakeMesh {
  u32 name;
  bool loaded;
};
struct DrawnMesh {
  u32 name;
  Mtx_t at;
};
std::vector<FakeMesh>& MeshEntries() {
  static std::vector<FakeMesh> entries;
  return entries;
}
std::vector<DrawnMesh>& DrawnNow() {
  static std::vector<DrawnMesh> drawn;
  return drawn;
}
const FakeMesh* AsFake(const Mesh3dStr* e) { return reinterpret_cast<const FakeMesh*>(e); }

const MeshEntryOps kMeshOps = {
    [](u32 name) -> Mesh3dStr* {
      for (FakeMesh& m : MeshEntries()) {
        if (m.name == name) return reinterpret_cast<Mesh3dStr*>(&m);
      }
      return nullptr;
    },
    [](Mesh3dStr*) {},
    [](const Mesh3dStr* e) { return AsFake(e)->loaded; },
    [](const Mesh3dStr*) -> Mesh3d* { return nullptr; },
    [](const Mesh3dStr*, const Mtx_t*) { return 0; },
    [](const Mesh3dStr*, const Mtx_t*, const Frustum6*) { return 0; },
    [](Mesh3dStr*, const Mtx_t*, u32, u32) {},
    [](Mesh3dStr* e, const Mtx_t* m) { DrawnNow().push_back({AsFake(e)->name, *m}); },
    [](const RomInstance*) -> u32 { return 0; },
    nullptr,  // no texture is forced
};

// Hair models: the walker again, so that the hair's animation tells which
// body animation it follows. "mop" pairs the body's idle with the run and
// the walk with the idle; "curls" the idle with the walk and the walk with
// the run.
constexpr const char* kHairRecords = R"(<descriptors>
<personhair name="mop">
  <hair hairchardesc="walker" hairanimdesc="walker_person"/>
  <animationxref characteranim="walker_idle" hairanim="walker_run"/>
  <animationxref characteranim="walker_walk" hairanim="walker_idle"/>
</personhair>
<personhair name="curls">
  <hair hairchardesc="walker" hairanimdesc="walker_person"/>
  <animationxref characteranim="walker_idle" hairanim="walker_walk"/>
  <animationxref characteranim="walker_walk" hairanim="walker_run"/>
</personhair>
</descriptors>
)";

class PersonScriptTest : public entitytest::EntityTest, public persontest::PersonWorld {
 protected:
  using EntityTest::Make;

  void SetUp() override {
    EntityTest::SetUp();
    StartQuietDrawingLayer();
    StartWorld();
    static const std::string text = kArchetypes;
    ASSERT_GT(ArchetypeMgr::ParseFile(text.data(), static_cast<int>(text.size()), "person.at"), 0);
    // The mesh components' factory is linked in by this reference.
    ASSERT_EQ(MeshComponentFactory::mpFactory, &MeshComponentFactory::mFactory);
    MeshEntry_Install(&kMeshOps);
    for (const char* archetype : {"torch", "stone", "bell", "lantern"}) {
      AddInstance(discwriter::RomInstanceWriter(Id((std::string(archetype) + "_1").c_str()), Id(archetype)).Bytes());
    }
    mPersonDesc.archetype = Id("self");
    MakePerson({0, kRestY, 0}, 0);
    ASSERT_EQ(mPerson->mbActive, 1);
    CarryLog().clear();
    entitytest::Log().clear();
  }
  void TearDown() override {
    StopQuietDrawingLayer();
    PersonSim_SetCarryObjectOps(nullptr);
    PersonSim_SetMirrorPlaneSource(nullptr);
    StopWorld();
    PersonSim_DestroyTalmyrClass();  // as the person manager does before the scripts go
    EntityTest::TearDown();
    MeshEntry_Install(nullptr);
    MeshEntries().clear();
    DrawnNow().clear();
  }

  // The person made again, not bare, with the hair record of that name.
  void MakeWithHair(const char* hair) {
    ASSERT_TRUE(PersonSimDesc_Register());
    const std::string text = kHairRecords;
    ASSERT_EQ(DescMgr::AddXML(text.data(), static_cast<int>(text.size()), 0, "hair.ddf"), 1);
    mPerson->Destroy();
    mPersonDesc.hairdesc = Id(hair);
    const V_t feet{0, kRestY, 0};
    const int anims = static_cast<int>(animtest::IdOf("walker_person"));
    mPerson->Create(&feet, 0.0f, &mPersonDesc, mDesc, anims, 0, 0, 0, 1, 0, 1, nullptr, nullptr, 0);
    mPerson->Loaded();
    ASSERT_NE(mPerson->mpHairCharacter, nullptr);
  }
  // The animation a model was last asked to play (0: none).
  static u32 LastAnim(const Character* c) { return c->LastReq() < 0 ? 0u : c->Request(c->LastReq()).anim; }

  // Runs the script function with the person's table and the arguments.
  VM::VarType Run(const char* fn, std::vector<VM::VarType> args = {}) {
    VM::SetTable(&VM::maFullStack[0], mPerson->GetTalmyrTable());
    for (size_t i = 0; i < args.size(); ++i) VM::maFullStack[1 + i] = args[i];
    VM::maFullStack[kResult] = VM::VarType{};
    DScriptMgr::Call(Id(fn), static_cast<int>(args.size()) + 1, kResult);
    return VM::maFullStack[kResult];
  }
  static VM::VarType Table(ComponentContainer* c) {
    VM::VarType v;
    VM::SetTable(&v, c->GetTalmyrTable());
    return v;
  }
  static VM::VarType Name(u32 id) {
    VM::VarType v;
    VM::SetUserdata(&v, id);
    return v;
  }
  // Frames of the person, the world and the container manager.
  void Frames(int n, const V_t& stick = {0, 0, 0}) {
    for (int i = 0; i < n; ++i) {
      Step(stick, 0.0f);
      ComponentContainerMgr::Update(kStep);
    }
  }
  // Serves the streamed container requests: the records are read, the
  // containers made and handed to their callbacks.
  static void Stream() {
    CompleteReads();
    for (int i = 0; i < PersonSim::kMaxAttached + 1; ++i) ComponentContainerMgr::UpdateInternalForCreateContainer();
  }
  // How many log lines name what since the log was last cleared.
  static int Endings(const char* what = "ended") {
    int n = 0;
    for (const std::string& line : entitytest::Log()) n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
  }
  V_t MarkerAt(int type) const { return Row(Mul(*mPerson->FindMarker(type), mPerson->mRenderMtx), 3); }
  static V_t At(const ComponentContainer* c) { return Row(c->mWorld, 3); }
  // The messages the counter component of that name heard since the last call.
  static std::vector<std::string> Messages(const char* component) {
    std::vector<std::string> out;
    const std::string who = "msg " + entitytest::Name(Id(component)) + "@";
    for (const std::string& line : entitytest::Log()) {
      if (line.rfind(who, 0) == 0) out.push_back(line);
    }
    entitytest::Log().clear();
    return out;
  }
};

void ExpectNear(const V_t& a, const V_t& b, float eps, const char* what) {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

// ---- every function, called from Talmyr ----

struct Case {
  const char* call;   // a Talmyr expression of p
  const char* error;  // the start of the message it must give, or null for none
  std::function<void(PersonSim&, const VM::VarType&)> check;
};

TEST_F(PersonScriptTest, EveryFunctionFromTalmyrWithItsErrors) {
  const u32 anims = animtest::IdOf("walker_person");
  mPerson->mvVel = {3, 0, 4};
  mPerson->mnName = Id("villager");
  const std::vector<Case> cases = {
      {"p:name()", nullptr, [](PersonSim& p, const VM::VarType& r) { EXPECT_EQ(r.value, p.mnName); }},
      {"p:position().x", nullptr, [](PersonSim& p, const VM::VarType& r) { EXPECT_EQ(r.GetNumber(), p.mvPos.x); }},
      {"p:angle()", nullptr, [](PersonSim& p, const VM::VarType& r) {
         EXPECT_FLOAT_EQ(r.GetNumber(), p.mfAngle * 57.29578f);
       }},
      {"p:sethealth(0.25)", nullptr, [](PersonSim& p, const VM::VarType& r) {
         EXPECT_EQ(p.mfHealth, 0.25f);
         EXPECT_EQ(r.type, VM::TYPE_NIL);
       }},
      {"p:sethealth('x')", "Error: Syntax is person:sethealth(float)",
       [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mfHealth, 0.25f); }},
      {"p:gethealth()", nullptr, [](PersonSim&, const VM::VarType& r) { EXPECT_EQ(r.GetNumber(), 0.25f); }},
      // The setter is published under the getter's global name.
      {"person_gethealth(p, 0.125)", nullptr, [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mfHealth, 0.125f); }},
      {"person_health(p)", nullptr, [](PersonSim&, const VM::VarType& r) { EXPECT_EQ(r.GetNumber(), 0.125f); }},
      {"p:sethealth(0.25)", nullptr, nullptr},
      {"p:addmaxhealth(0.5)", nullptr, [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mfMaxHealth, 1.5f); }},
      {"p:getmaxhealth()", nullptr, [](PersonSim&, const VM::VarType& r) { EXPECT_EQ(r.GetNumber(), 1.5f); }},
      // Not a number: the message, and nothing read from the slot.
      {"p:addmaxhealth(true)", "Error: Syntax is person:addhealth(float)",
       [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mfMaxHealth, 1.5f); }},
      {"p:addmaxhealth('x')", "Error: Syntax is person:addhealth(float)",
       [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mfMaxHealth, 1.5f); }},
      {"p:addhealth(0.25)", nullptr, [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mfHealth, 0.5f); }},
      {"p:addhealth(nil)", "Error: Syntax is person:addhealth(float)", nullptr},
      {"p:gender()", nullptr, [](PersonSim&, const VM::VarType& r) { EXPECT_EQ(r.type, VM::TYPE_USERDATA); }},
      {"p:faction()", nullptr, [](PersonSim& p, const VM::VarType& r) {
         EXPECT_EQ(r.type, VM::TYPE_USERDATA);
         EXPECT_EQ(r.value, p.mpDesc->triggerGroup);
       }},
      {"p:hide(1)", "Error: Syntax is person:hide(true/false)", nullptr},
      {"p:hide(false)", nullptr, nullptr},
      {"p:kill(5)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnDamageKind, PersonSim::kDeathCauseNone) << "a number is no cause: nothing happens";
       }},
      {"p:playanim(1)", "Error: Syntax is person:playanim(", nullptr},
      {"p:playanim()", nullptr, nullptr},
      {"p:setmeleehitcallback(3)", "Error, syntax is person:setmeleehitcallback", nullptr},
      {"p:setmagichitcallback(cb)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_NE(p.mpMagicHitCB, nullptr);
       }},
      {"p:setmagichitcallback(nil)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mpMagicHitCB, nullptr);
       }},
      {"p:setmagichitcallback(1)", "Error, syntax is person:setmagichitcallback", nullptr},
      {"p:setfumeshitcallback('x')", "Error, syntax is person:setfumeshitcallback", nullptr},
      {"p:setdeathcallback(1)", "Error, syntax is person:setdeathcallback", nullptr},
      {"p:sethealthchangedcallback(true)", "Error, syntax is person:sethealthchangedcallback", nullptr},
      {"p:setnodie(true)", nullptr, [](PersonSim& p, const VM::VarType&) { EXPECT_NE(p.mnFlags & kPsfNoDie, 0u); }},
      {"p:setnodie(0)", "Error, syntax is person:setnodie(true/false)",
       [](PersonSim& p, const VM::VarType&) { EXPECT_NE(p.mnFlags & kPsfNoDie, 0u); }},
      {"p:inzone('plaza')", nullptr, [](PersonSim&, const VM::VarType& r) {
         EXPECT_EQ(r.type, VM::TYPE_BOOLEAN);
         EXPECT_EQ(r.value, 0u);
       }},
      {"p:inzone(2)", "Error, syntax is person:inzone('zone_name')", nullptr},
      {"p:dontrender('x')", "Error: Syntax is person:dontrender(true/false)", nullptr},
      {"p:dontrender(true)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_NE(p.mnFlags & kPsfDontRender, 0u);
       }},
      {"p:dontrender(false)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnFlags & kPsfDontRender, 0u);
       }},
      {"p:isdead()", nullptr, [](PersonSim&, const VM::VarType& r) {
         EXPECT_EQ(r.type, VM::TYPE_BOOLEAN);
         EXPECT_EQ(r.value, 0u);
       }},
      {"p:jumptodest({x = 1, y = 0, z = 0})", "Wrong number of arguments to 'jumptodest' needs 2 or 3", nullptr},
      {"p:jumptodest({x = 1, y = 0, z = 0}, 2, 3)", "Error: JumpToDest 3rd agrument needs to be a spline ID",
       nullptr},
      {"p:jumptodest(1, 2)", "Error: Jumptodest 1st argument needs to be a position (table)", nullptr},
      {"p:jumptodest({x = 1, y = 0, z = 0}, 'high')", "Error: Jumptodest 2nd argument needs to be a height (number)",
       nullptr},
      {"p:setcurrentspline(1)", "Error: Syntax is person:setcurrentspline(splineid)", nullptr},
      {"p:sethand('left', 'torch_1', 'x')", "Error: Syntax is person:sethand(",
       [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mapWeapon[0], nullptr); }},
      {"p:sethand('left', 'torch_1', 1, 2)", "Error: Expected 2 or 3 parameters!", nullptr},
      {"p:setweapon('left_foot', 'torch_1', 1)", "Error: Expected 1 or 2 parameters!", nullptr},
      {"p:getweapon()", nullptr, [](PersonSim&, const VM::VarType& r) { EXPECT_EQ(r.type, VM::TYPE_NIL); }},
      {"p:sethairtexture('x')", "Error: Syntax is person:sethairtexture(texture_index)", nullptr},
      {"p:setchartexture('x')", "Error: Syntax is person:setchartexture(texture_index)", nullptr},
      {"p:settexturecolor(1, 2, 3, 0)", "Error: Syntax is person:settexturecolor(", nullptr},
      {"p:setalpha(0.5)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mpCharacter->GetAlpha(), 0.5f);
       }},
      {"p:changeanimtable('walker_person')", nullptr, [anims](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnAnimTable, static_cast<int>(anims));
       }},
      {"p:changehairanimtable(nil)", nullptr, nullptr},
      {"p:setinvulnerable(true)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_NE(p.mnFlags & kPsfSpawning, 0u);
       }},
      {"p:setinvulnerable(0)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnFlags & kPsfSpawning, 0u);
       }},
      {"p:setallowturninganims(true)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_NE(p.mnFlags & kPsfAllowTurningAnims, 0u);
       }},
      {"p:setheadturning(false)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnFlags & kPsfHeadTurning, 0u);
       }},
      {"p:setrenderindeathscene(1)", "Error: Syntax is person:setrenderingdeathscene(flag)",
       [](PersonSim& p, const VM::VarType&) {
         EXPECT_NE(p.mnFlags & kPsfRenderInDeathScene, 0u) << "asserted: applied all the same";
       }},
      {"p:getmovespeed()", nullptr, [](PersonSim&, const VM::VarType& r) { EXPECT_FLOAT_EQ(r.GetNumber(), 5.0f); }},
      {"p:setscale(2)", nullptr, [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mpCharacter->scale, 2.0f); }},
      {"p:setscale(3, 2)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mpCharacter->scaleTarget, 3.0f);
         EXPECT_EQ(p.mpCharacter->scaleSpeed, 0.5f);
         EXPECT_EQ(p.mpCharacter->scale, 2.0f);
       }},
      {"p:setscale()", "Error: Syntax is person:setscale(scale)", nullptr},
      {"p:setanimationspeed(true)", "Error: Syntax is person:setanimationspeed(speedfactor)", nullptr},
      {"p:container()", nullptr, [](PersonSim& p, const VM::VarType& r) {
         EXPECT_EQ(r.type, VM::TYPE_TABLE);
         EXPECT_EQ(VM::GetTable(&r), p.mpContainer->GetTalmyrTable());
       }},
      {"p:changedesc(1)", "Error: Syntax is as follows changedesc('new persondesc')", nullptr},
      {"p:changedesc('nobody')", "person:changedesc: no person descriptor",
       [](PersonSim& p, const VM::VarType&) { EXPECT_NE(p.mpDesc, nullptr); }},
      {"p:sethairstyle('nohair')", "person:sethairstyle: no hair descriptor",
       [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mpHairCharacter, nullptr); }},
      {"p:sethintcomponent('bell_1', 2)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_NE(p.mnFlags & kPsfHintPending, 0u);
         EXPECT_EQ(p.mfHintHeight, 2.0f);
       }},
      {"p:cancelhintcomponent()", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnFlags & kPsfHintPending, 0u);
       }},
      {"p:setheadgear('bell_1')", nullptr, nullptr},
      {"p:removeheadgear()", nullptr, [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mpHairGear, nullptr); }},
      {"p:detachobject('nothing')", nullptr, nullptr},
      {"p:attachobject('marker', 'stone_1')", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnAttachPending, 1) << "on its way";
       }},
      {"p:switchcharacter('walker', cb)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_NE(p.mpSwitchCharacterCB, nullptr);
       }},
      {"p:freezepose('walker_walk', 0.5)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnFlags & (kPsfKeepFrozen | kPsfFrozen), kPsfKeepFrozen | kPsfFrozen);
         EXPECT_EQ(p.mfFreezePoseTime, 0.5f);
       }},
      // Asserted: each is played all the same.
      {"p:playanim('walker_walk', 'x')", "Error: person:playanim() 1st agrument needs to be a number", nullptr},
      {"p:playanim('walker_walk', 2, 1)", "Error: person:playanim() 3rd agrument needs to be a bool", nullptr},
      {"p:playanim('walker_walk', 2, true, 1)", "Error: person:playanim() 4th agrument needs to be a function",
       [](PersonSim& p, const VM::VarType&) { EXPECT_EQ(p.mnUserAnimLoops, 2); }},
      {"p:freeze(true)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnFlags & (kPsfKeepFrozen | kPsfFrozen), kPsfKeepFrozen | kPsfFrozen);
       }},
      {"p:freeze(false)", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mnFlags & (kPsfKeepFrozen | kPsfFrozen), 0u);
       }},
      {"p:kill()", nullptr, [](PersonSim& p, const VM::VarType&) {
         EXPECT_EQ(p.mfHealth, 0.0f);
         EXPECT_EQ(p.mnDamageKind, 0u) << "the default cause";
       }},
  };
  std::string source = "function cb() end\n";
  for (size_t i = 0; i < cases.size(); ++i) {
    source += "function case" + std::to_string(i) + "(p) return " + cases[i].call + " end\n";
  }
  LoadScript(source.c_str());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].call);
    const int errors = VM::GetErrorCount();
    const VM::VarType result = Run(("case" + std::to_string(i)).c_str());
    if (cases[i].error != nullptr) {
      ASSERT_GT(VM::GetErrorCount(), errors);
      EXPECT_NE(std::string(VM::GetLastError()).find(cases[i].error), std::string::npos) << VM::GetLastError();
    } else {
      EXPECT_EQ(VM::GetErrorCount(), errors) << VM::GetLastError();
    }
    if (cases[i].check) cases[i].check(*mPerson, result);
  }
}

TEST_F(PersonScriptTest, AScriptTableWithoutALivePersonDoesNothing) {
  LoadScript("function hit(p) return p:sethealth(0.1) end\n");
  VM::VMObject* table = mPerson->GetTalmyrTable();
  mPerson->Destroy();
  VM::SetTable(&VM::maFullStack[0], table);
  VM::SetNumber(&VM::maFullStack[kResult], 7.0f);
  DScriptMgr::Call(Id("hit"), 1, kResult);
  EXPECT_EQ(mPerson->mfHealth, 1.0f);
}

// ---- user animations ----

TEST_F(PersonScriptTest, PlayanimPlaysLoopsRestartsAndIsStopped) {
  LoadScript(
      "function play(p, a) p:playanim(a) end\n"
      "function twice(p, a) p:playanim(a, 2, true, ended) end\n"
      "function stop(p) p:playanim() end\n"
      "function ended() entitylog(\"ended\") end\n");
  const u32 walk = animtest::IdOf("walker_walk");
  const u32 run = animtest::IdOf("walker_run");
  Frames(2);
  Run("play", {Name(walk)});
  ASSERT_EQ(mPerson->mnState, kPsUserAnim);
  EXPECT_EQ(mPerson->mnUserAnim, static_cast<int>(walk));
  EXPECT_EQ(mPerson->mnUserAnimLoops, 1);
  Frames(3);
  EXPECT_EQ(mPerson->mnUserAnimMode, 102) << "its length is known";
  // A second request without overwrite is refused; with it, it restarts.
  Run("play", {Name(run)});
  EXPECT_EQ(mPerson->mnUserAnim, static_cast<int>(walk));
  Run("twice", {Name(run)});
  EXPECT_EQ(mPerson->mnUserAnim, static_cast<int>(run));
  EXPECT_EQ(mPerson->mnUserAnimLoops, 2);
  EXPECT_EQ(mPerson->mnUserAnimMode, 100);
  Frames(3);
  EXPECT_EQ(mPerson->mnUserAnimMode, 102);
  Run("stop");
  Frames(2);
  EXPECT_EQ(mPerson->mnState, kPsIdle) << "no out animation: straight to idle";
  DScriptMgr::ExecuteDelayedCalls();
  EXPECT_EQ(Endings(), 1) << "the restarted animation's callback, as it is stopped";
}

// The end callback is the animation's that the script started: it runs once
// when that animation ends, not again for a later user animation (the AI's,
// a random idle), and a refused request neither gives its callback to the
// animation playing nor takes that one's away.
TEST_F(PersonScriptTest, AnAnimationsEndCallbackRunsOnceForThatAnimation) {
  LoadScript(
      "function play(p, a) p:playanim(a, 1, false, ended) end\n"
      "function playagain(p, a) p:playanim(a, 1, false, refused) end\n"
      "function ended() entitylog(\"ended\") end\n"
      "function refused() entitylog(\"refused\") end\n");
  const int walk = static_cast<int>(animtest::IdOf("walker_walk"));
  Frames(2);
  Run("play", {Name(walk)});
  ASSERT_EQ(mPerson->mnState, kPsUserAnim);
  Run("playagain", {Name(walk)});  // refused: no overwrite
  auto playOut = [this]() {
    for (int i = 0; i < 600 && mPerson->mnState == kPsUserAnim; ++i) Frames(1);
    DScriptMgr::ExecuteDelayedCalls();
  };
  playOut();
  EXPECT_EQ(Endings(), 1);
  EXPECT_EQ(Endings("refused"), 0);
  entitytest::Log().clear();
  // The AI plays an animation of its own.
  ASSERT_EQ(mPerson->PlayUserAnim(walk, 0, 0, 1, 0, 5.0f, 0), 1);
  playOut();
  EXPECT_EQ(Endings(), 0) << "not the script's animation";
}

TEST_F(PersonScriptTest, AUserAnimationPlaysItsLoopsThenTheBodyGoesIdle) {
  const int walk = static_cast<int>(animtest::IdOf("walker_walk"));
  Frames(2);
  ASSERT_EQ(mPerson->PlayUserAnim(walk, 0, 0, 2, 0, 5.0f, 0), 1);
  int played = 0;
  int frames = 0;
  for (; frames < 600 && mPerson->mnState == kPsUserAnim; ++frames) {
    const int before = mPerson->mnUserAnimMode;
    Frames(1);
    played += before != 102 && mPerson->mnUserAnimMode == 102;
  }
  EXPECT_EQ(mPerson->mnState, kPsIdle);
  EXPECT_EQ(played, 2);
  const float seconds = frames * kStep;
  const float length = mPerson->mpCharacter->GetAnimDuration();
  EXPECT_GT(seconds, 2.0f * length - 0.1f) << "two plays of " << length << " s";
  // A random idle is a user animation that never replaces a running one.
  mPerson->PlayRandomIdleAnim();
  EXPECT_EQ(mPerson->mnState, kPsUserAnim);
  EXPECT_EQ(mPerson->mnUserAnim, static_cast<int>(animtest::IdOf("walker_run")));
  mPerson->mnUserAnim = 7;
  mPerson->PlayRandomIdleAnim();
  EXPECT_EQ(mPerson->mnUserAnim, 7);
  EXPECT_EQ(mPerson->PlayUserAnim(walk, 0, 0, 1, 0, 5.0f, 0), 0);
}

TEST_F(PersonScriptTest, FreezePoseHoldsTheBodyAtAFractionOfTheAnimation) {
  LoadScript("function pose(p, a) p:freezepose(a, 0.25) end\n");
  Frames(2);
  Run("pose", {Name(animtest::IdOf("walker_walk"))});
  EXPECT_EQ(mPerson->mnFlags & (kPsfKeepFrozen | kPsfFrozen), kPsfKeepFrozen | kPsfFrozen);
  EXPECT_EQ(mPerson->mnState, kPsUserAnim);
  EXPECT_EQ(mPerson->mpCharacter->hold, 1);
  EXPECT_EQ(mPerson->mpCharacter->holdPhase, 0.25f);
  // FreezeAnimCB: 3/4 of a 2.4 s animation are left.
  SkelAnim anim{};
  anim.startTime = 0;
  anim.endTime = 11520;
  PersonSim::FreezeAnimCB(nullptr, mPerson, &anim);
  EXPECT_EQ(mPerson->mnUserAnimMode, 102);
  EXPECT_FLOAT_EQ(mPerson->mfUserAnimTime, 1.8f);
}

// ---- held objects, teleport, attachments ----

TEST_F(PersonScriptTest, AHeldObjectFollowsItsHandThroughAWalk) {
  LoadScript("function hold(p, c) p:sethand('right', c) end\n");
  ComponentContainer* stone = Make("stone");
  Run("hold", {Table(stone)});
  ASSERT_EQ(mPerson->mapWeapon[PersonSim::kWeaponRightHand], stone);
  EXPECT_EQ(mPerson->mpCarry, nullptr) << "a stone has no carried-object component";
  stone->Release();  // the hand's lock keeps it

  // The hand, relative to the chest, as the walk swings it.
  std::vector<V_t> trace;
  float low = 1e9f, high = -1e9f;
  for (int i = 0; i < 90; ++i) {
    Frames(1, {1.5f, 0, 0});
    const V_t hand = MarkerAt(kMarkerRightHand);
    ExpectNear(At(stone), hand, 1e-4f, "the stone is at the hand");
    trace.push_back(hand);
    const float forward = hand.x - mPerson->mvPos.x;
    low = std::fmin(low, forward);
    high = std::fmax(high, forward);
  }
  EXPECT_GT(trace.back().x - trace.front().x, 1.0f) << "the person walked";
  EXPECT_GT(high - low, 0.05f) << "the hand swung";
}

// The weapons a person's descriptor names are made with the person and
// placed as any weapon is: their mesh known as the hand's, movable, told
// they are held.
TEST_F(PersonScriptTest, TheDescriptorsWeaponsArePlacedAsAnyWeaponIsAtCreation) {
  if (Mem_TinyHeaps()) GTEST_SKIP() << "needs the stream heap's full size";
  mPerson->Destroy();
  mPersonDesc.weaponHandRight = Id("lantern_1");
  mPersonDesc.weaponHead = Id("bell_1");
  entitytest::Log().clear();
  const V_t feet{0, kRestY, 0};
  const int anims = static_cast<int>(animtest::IdOf("walker_person"));
  mPerson->Create(&feet, 0.0f, &mPersonDesc, mDesc, anims, 0, 0, 0, 1, 0, 1, nullptr, nullptr, 0);
  mPerson->Loaded();
  ComponentContainer* hand = mPerson->mapWeapon[PersonSim::kWeaponRightHand];
  ComponentContainer* head = mPerson->mapWeapon[PersonSim::kWeaponHead];
  ASSERT_NE(hand, nullptr);
  ASSERT_NE(head, nullptr);
  ASSERT_NE(hand->GetComponentByType(MeshComponent::kType), nullptr);
  EXPECT_EQ(mPerson->mpRightHandMesh, hand->GetComponentByType(MeshComponent::kType)) << "the mirror copy draws it";
  for (ComponentContainer* c : {hand, head}) EXPECT_NE(c->mvFlags & CONTAINER_FLAG_MOVABLE, 0u);
  const std::vector<std::string> heard = Messages("ring");
  ASSERT_EQ(heard.size(), 1u) << "the bell is told once that it is held";
  EXPECT_NE(heard[0].find(entitytest::Name(0x4BD19A03u)), std::string::npos) << heard[0];
}

// Whom each weapon's attack volume strikes for, as the carried-object calls
// set and forget it.
std::map<const ComponentContainer*, const PersonSim*>& Wielders() {
  static std::map<const ComponentContainer*, const PersonSim*> wielders;
  return wielders;
}

const CarryObjectOps kWielderOps = {
    kCarryOps.use,
    kCarryOps.equip,
    kCarryOps.unequip,
    kCarryOps.ownershipAcquire,
    kCarryOps.ownershipRelease,
    kCarryOps.setEventCallback,
    [](ComponentContainer* weapon, PersonSim* person) { Wielders()[weapon] = person; },
    [](ComponentContainer* weapon, PersonSim* person) {
      auto it = Wielders().find(weapon);
      if (it != Wielders().end() && it->second == person) Wielders().erase(it);
    },
};

// A weapon that setweapon puts in the place of another at a hand, a foot or
// the head: the one before stays in the world but no longer strikes for the
// person, nor is it carried by it; once the person goes, no weapon names it.
TEST_F(PersonScriptTest, AWeaponReplacedAtItsPlaceNoLongerStrikesForThePerson) {
  PersonSim_SetCarryObjectOps(&kWielderOps);
  LoadScript("function arm(p, at, w) p:setweapon(at, w) end\n");
  struct Case {
    const char* at;
    int location;
    bool firstByName;   // the first weapon made from its instance, else a script's container
    bool secondByName;
  };
  const Case cases[] = {
      {"right_foot", PersonSim::kWeaponRightFoot, false, false},
      {"left_foot", PersonSim::kWeaponLeftFoot, true, true},
      {"right_hand", PersonSim::kWeaponRightHand, true, false},
      {"left_hand", PersonSim::kWeaponLeftHand, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    Wielders().clear();
    const VM::VarType at = Name(Id(c.at));
    auto arm = [&](bool byName, ComponentContainer** made) {
      if (byName) {
        Run("arm", {at, Name(Id("stone_1"))});
      } else {
        ComponentContainer* torch = Make("torch");
        Run("arm", {at, Table(torch)});
        torch->Release();  // the place's lock keeps it
      }
      *made = mPerson->mapWeapon[c.location];
    };
    ComponentContainer* first = nullptr;
    ComponentContainer* second = nullptr;
    arm(c.firstByName, &first);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Wielders()[first], mPerson);
    if (!c.firstByName) mPerson->HoldCarried(first);  // carried, as sethand would
    arm(c.secondByName, &second);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(Wielders().count(first), 0u) << "the weapon put aside still strikes for the person";
    EXPECT_EQ(Wielders()[second], mPerson);
    if (!c.firstByName) {
      EXPECT_EQ(mPerson->mpCarry, nullptr) << "what was put aside is not carried";
    }
    EXPECT_GT(first->mnLockCount, 0) << "the one put aside stays in the world";
    Run("arm", {at, VM::VarType{}});
    EXPECT_TRUE(Wielders().empty());
  }
  // The person released while holding its last weapons: none names it.
  Run("arm", {Name(Id("right_foot")), Name(Id("stone_1"))});
  Run("arm", {Name(Id("right_foot")), Name(Id("bell_1"))});
  EXPECT_EQ(Wielders().size(), 1u);
  mPerson->Destroy();
  EXPECT_TRUE(Wielders().empty());
}

TEST_F(PersonScriptTest, ABeamTakesEverythingCarriedAlong) {
  // The walker's stream and three streamed objects beside it do not fit the
  // quartered stream heap of a tiny-heaps run.
  if (Mem_TinyHeaps()) GTEST_SKIP() << "needs the stream heap's full size";
  PersonSim_SetCarryObjectOps(&kCarryOps);
  LoadScript(
      "function equip(p) p:sethand('right', 'torch_1') end\n"
      "function hint(p) p:sethintcomponent('bell_1', 2.5) end\n"
      "function attach(p, m) p:attachobject(m, 'stone_1') end\n");
  Run("equip");
  Run("hint");
  Run("attach", {Name(kLeftHandMarker)});
  Stream();
  ComponentContainer* head = Make("bell");
  mPerson->SetWeapon(PersonSim::kWeaponHead, head, 0);
  ASSERT_NE(mPerson->mapWeapon[PersonSim::kWeaponRightHand], nullptr);
  ASSERT_NE(mPerson->mpHint, nullptr);
  ASSERT_EQ(mPerson->mnAttached, 1);
  EXPECT_EQ(mPerson->mnAttachPending, 0);
  Frames(2);
  mPerson->PlayUserAnim(static_cast<int>(animtest::IdOf("walker_walk")), 0, 0, 0, 0, 5.0f, 0);

  const V_t to{40, kRestY, -25};
  ASSERT_EQ(mPerson->Beam(&to, 1.0f, 0), 1);
  EXPECT_EQ(mPerson->mnState, kPsUserAnim) << "without resetAnim the state stays";
  auto expectAtMarkers = [&](const char* when) {
    SCOPED_TRACE(when);
    ExpectNear(At(mPerson->mapWeapon[PersonSim::kWeaponRightHand]), MarkerAt(kMarkerRightHand), 1e-4f, "hand");
    ExpectNear(At(head), MarkerAt(kMarkerHairGear), 1e-4f, "head");
    ExpectNear(At(mPerson->maAttached[0].container), MarkerAt(kMarkerLeftHand), 1e-4f, "attached");
    // Above the feet (the drawn body stands a skin's width lower).
    ExpectNear(At(mPerson->mpHint), {mPerson->mvPos.x, mPerson->mvPos.y + 2.5f, mPerson->mvPos.z}, 0.02f, "hint");
    ExpectNear(At(mPerson->mpContainer),
               {mPerson->mvPos.x, mPerson->mvPos.y + mPerson->ContainerRaise(), mPerson->mvPos.z}, 0.02f, "own");
  };
  expectAtMarkers("at once");
  EXPECT_NEAR(At(head).x, 40.0f, 1.0f);
  Frames(1);
  expectAtMarkers("a frame later");
  EXPECT_NEAR(mPerson->mvPos.x, 40.0f, 0.1f) << "the body stays where it was beamed";

  // A dead body is not beamed.
  mPerson->SwitchState(kPsDead);
  const V_t back{0, kRestY, 0};
  EXPECT_EQ(mPerson->Beam(&back, 0.0f, 1), 0);
  EXPECT_NEAR(mPerson->mvPos.x, 40.0f, 0.1f);
}

TEST_F(PersonScriptTest, AttachedObjectsAreRemovedByMarkerAndArchetype) {
  // The walker's stream and three streamed objects beside it do not fit the
  // quartered stream heap of a tiny-heaps run.
  if (Mem_TinyHeaps()) GTEST_SKIP() << "needs the stream heap's full size";
  LoadScript("function attach(p, m, a) p:attachobject(m, a) end\n"
             "function detach(p, m, a) p:detachobject(m, a) end\n");
  mPerson->SetDontRender(1);
  Run("attach", {Name(kLeftHandMarker), Name(Id("stone_1"))});
  Run("attach", {Name(kLeftHandMarker), Name(Id("bell_1"))});
  const int errors = VM::GetErrorCount();
  Run("attach", {Name(kRightHandMarker), Name(Id("bell_1"))});
  EXPECT_GT(VM::GetErrorCount(), errors) << "a third object finds no room";
  Stream();
  ASSERT_EQ(mPerson->mnAttached, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(mPerson->maAttached[i].container->mvFlags & CONTAINER_FLAG_RENDER_ENABLED, 0u)
        << "what arrives while the person is hidden stays hidden";
  }
  // Removing the first moves the second into its place, where a removal by
  // archetype finds it.
  ASSERT_EQ(mPerson->maAttached[0].archetype, Id("stone_1"));
  Messages("ring");
  Run("detach", {Name(kLeftHandMarker), Name(Id("stone_1"))});
  ASSERT_EQ(mPerson->mnAttached, 1);
  EXPECT_EQ(mPerson->maAttached[0].archetype, Id("bell_1"));
  EXPECT_EQ(Messages("ring"), std::vector<std::string>{}) << "the bell is not stopped";
  Run("detach", {Name(kLeftHandMarker), Name(Id("bell_1"))});
  EXPECT_EQ(mPerson->mnAttached, 0) << "found in slot 0";
  Run("attach", {Name(kLeftHandMarker), Name(Id("bell_1"))});
  Stream();
  Run("detach", {Name(kRightHandMarker), Name(Id("bell_1"))});
  EXPECT_EQ(mPerson->mnAttached, 1) << "another marker matches nothing";
  // Two on one marker, removed with archetype 0 whatever their order.
  Run("attach", {Name(kLeftHandMarker), Name(Id("stone_1"))});
  Stream();
  ASSERT_EQ(mPerson->mnAttached, 2);
  Run("detach", {Name(kLeftHandMarker)});
  EXPECT_EQ(mPerson->mnAttached, 0);
}

TEST_F(PersonScriptTest, RidingOnAMatrixAndGettingOff) {
  mPerson->mnFlags &= ~kPsfPhysical;
  Mtx_t seat = animtest::IdentityMtx();
  seat.m[3][0] = 5;
  seat.m[3][1] = 2;
  const V_t offset{0, 1, 0};
  mPerson->DoAttach(&seat, 1, 1, &offset);
  EXPECT_NE(mPerson->mnFlags & kPsfAttached, 0u);
  Frames(1);
  EXPECT_EQ(mPerson->mvPos.x, 5.0f);
  seat.m[3][0] = 6;
  Frames(1);
  EXPECT_EQ(mPerson->mvPos.x, 6.0f) << "the rider follows the matrix";
  EXPECT_NEAR(mPerson->mvVel.x, 60.0f, 1e-2f);
  mPerson->DoDetach();
  EXPECT_EQ(mPerson->mnFlags & (kPsfAttached | kPsfAttachYaw | kPsfAttachVelocity), 0u);
  EXPECT_NE(mPerson->mnFlags & kPsfPhysical, 0u) << "getting off makes the person physical";
  EXPECT_EQ(mPerson->mpAttachMtx, nullptr);
  mPerson->DoDetach();  // not attached: nothing
}

// A rider on a container's matrix keeps the container until it gets off,
// whoever else lets go of it meanwhile (the torch's carried-object
// component says when its container goes).
TEST_F(PersonScriptTest, AContainerRiddenOnIsKeptUntilTheRiderGetsOff) {
  mPerson->mnFlags &= ~kPsfPhysical;
  for (bool ontoAMatrix : {false, true}) {
    SCOPED_TRACE(ontoAMatrix ? "getting onto a matrix" : "getting off");
    ComponentContainer* raft = Make("torch", 1);
    raft->mWorld.m[3][0] = 5.0f;
    mPerson->DoAttach(raft, 1, 0, nullptr);
    CarryLog().clear();
    EXPECT_EQ(raft->Release(), 0) << "the rider's lock keeps it";
    Frames(1);
    EXPECT_EQ(mPerson->mvPos.x, 5.0f) << "riding on it";
    EXPECT_TRUE(CarryLog().empty());
    Mtx_t seat = animtest::IdentityMtx();
    if (ontoAMatrix) {
      mPerson->DoAttach(&seat, 1, 0, nullptr);
    } else {
      mPerson->DoDetach();
    }
    EXPECT_EQ(CarryLog(), std::vector<std::string>{"gone"});
    mPerson->DoDetach();
  }
}

// ---- the carried object ----

TEST_F(PersonScriptTest, TheCarriedFlashlightStepsItsLight) {
  PersonSim_SetCarryObjectOps(&kCarryOps);
  std::vector<std::pair<int, int>> heard;
  mPerson->mpfCarryEventCB = [](void* arg, int event, int param) {
    static_cast<std::vector<std::pair<int, int>>*>(arg)->push_back({event, param});
  };
  mPerson->mpCarryEventArg = &heard;
  ComponentContainer* torch = Make("torch", 0, Id("torch"));
  ASSERT_EQ(mPerson->DoItemEquip(torch), 1);
  torch->Release();
  EXPECT_EQ(CarryLog(), (std::vector<std::string>{"acquire", "equip 0"}));
  EXPECT_EQ(mPerson->CarryObjectName(), Id("torch"));
  auto* carry = static_cast<TestCarryComponent*>(mPerson->mpCarry);
  ASSERT_NE(carry, nullptr);
  ASSERT_NE(carry->mpfEvent, nullptr);
  EXPECT_EQ(Messages("light").size(), 1u) << "the weapon-held message";

  // Light on at step 4: all three up messages.
  carry->mpfEvent(carry->mpEventArg, 0, static_cast<int>(kFlashlight));
  EXPECT_EQ(mPerson->mnFlags & (kPsfFlashlightOn | kPsfWalkOnly), kPsfFlashlightOn | kPsfWalkOnly);
  EXPECT_EQ(Messages("light").size(), 3u);
  struct Halo {
    float meter;
    int step;
    size_t messages;
  };
  // The comparisons are strict; a fall sends the new step's down sequence,
  // anything else its up sequence.
  for (const Halo& h : {Halo{0.33f, 2, 2}, Halo{0.0f, 1, 3}, Halo{0.68f, 4, 3}, Halo{0.9f, 4, 3}, Halo{0.5f, 3, 1}}) {
    SCOPED_TRACE(h.meter);
    mPerson->SetFlashlightHalo(h.meter);
    EXPECT_EQ(mPerson->mnFlashlightStep, h.step);
    EXPECT_EQ(Messages("light").size(), h.messages);
  }
  mPerson->SetFlashlightHalo(1.0f);
  Messages("light");

  // Asking for another item puts this one away first.
  CarryLog().clear();
  EXPECT_EQ(mPerson->DoItemEquip(Id("stone_1")), 1);
  EXPECT_EQ(CarryLog(), std::vector<std::string>{"unequip 1"});
  EXPECT_EQ(mPerson->mnPendingCarryId, Id("stone_1"));
  EXPECT_EQ(mPerson->mapWeapon[PersonSim::kWeaponRightHand], torch) << "nothing is made yet";

  // Quick release at step 4 with the light on: no message, both flags off.
  mPerson->CarryObjectQuickRelease();
  EXPECT_EQ(Messages("light").size(), 0u);
  EXPECT_EQ(mPerson->mnFlags & (kPsfFlashlightOn | kPsfWalkOnly), 0u);
  EXPECT_EQ(mPerson->mpCarry, nullptr);
  EXPECT_EQ(mPerson->mapWeapon[PersonSim::kWeaponRightHand], nullptr);
  EXPECT_EQ(heard, (std::vector<std::pair<int, int>>{{0, static_cast<int>(kFlashlight)}}));
}

// A hand that lets go of the container holding the carried object gives its
// ownership back first (the hand's lock may be the last one), and the person
// carries nothing afterwards: by an instance, by a script's container, and
// emptied with nil.
TEST_F(PersonScriptTest, AHandLettingGoOfTheCarriedObjectReleasesItFirst) {
  if (Mem_TinyHeaps()) GTEST_SKIP() << "needs the stream heap's full size";
  PersonSim_SetCarryObjectOps(&kCarryOps);
  LoadScript(
      "function hold(p, w) p:sethand('right', w) end\n"
      "function empty(p) p:sethand('right', nil) end\n");
  struct Case {
    const char* what;
    bool table;          // the torch handed over as a container, else by its instance
    const char* second;  // what the hand takes next: an instance name, or null to empty it
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"an instance replaced", false, "stone_1", {"release", "gone"}},
      {"an instance emptied", false, nullptr, {"release", "gone"}},
      {"a container replaced", true, "stone_1", {"acquire", "equip 1", "release", "gone"}},
      {"a container emptied", true, nullptr, {"acquire", "equip 1", "release", "gone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CarryLog().clear();
    if (c.table) {
      ComponentContainer* torch = Make("torch", 1);
      Run("hold", {Table(torch)});
      torch->Release();  // the hand's lock is the last
    } else {
      Run("hold", {Name(Id("torch_1"))});
    }
    ASSERT_NE(mPerson->mpCarry, nullptr);
    if (c.second != nullptr) {
      Run("hold", {Name(Id(c.second))});
    } else {
      Run("empty");
    }
    EXPECT_EQ(CarryLog(), c.log);
    EXPECT_EQ(mPerson->mpCarry, nullptr);
    EXPECT_EQ(mPerson->DoItemUse(), 0) << "nothing left to use";
    Run("empty");
  }
}

TEST_F(PersonScriptTest, TheCarriedObjectIsExchangedWhenItReportsTheChange) {
  PersonSim_SetCarryObjectOps(&kCarryOps);
  ComponentContainer* torch = Make("torch", 0, Id("torch"));
  ComponentContainer* other = Make("torch", 0, Id("other"));
  mPerson->DoItemEquip(torch);
  torch->Release();
  mPerson->DoItemEquip(other);
  other->Release();
  auto* carry = static_cast<TestCarryComponent*>(mPerson->mpCarry);
  CarryLog().clear();
  carry->mpfEvent(carry->mpEventArg, 6, 0);
  EXPECT_NE(mPerson->mnFlags & kPsfCarryChange, 0u);
  Frames(1);
  EXPECT_EQ(mPerson->mnFlags & kPsfCarryChange, 0u);
  EXPECT_EQ(mPerson->CarryObjectName(), Id("other"));
  EXPECT_EQ(mPerson->mapWeapon[PersonSim::kWeaponRightHand], other);
  // The torch, held by nothing now, goes at the manager's update.
  EXPECT_EQ(CarryLog(), (std::vector<std::string>{"release", "acquire", "equip 1", "gone"}));
  EXPECT_EQ(mPerson->mpPendingCarry, nullptr);
  Frames(1);
  ExpectNear(At(other), MarkerAt(kMarkerRightHand), 1e-4f, "held at the hand");
}

// An item waiting for the held one to be put away is kept alive while it
// waits, whoever else lets go of it, and also when it is the one in the hand.
TEST_F(PersonScriptTest, AnItemWaitingToBeEquippedIsKeptUntilItIsHeld) {
  PersonSim_SetCarryObjectOps(&kCarryOps);
  ComponentContainer* torch = Make("torch", 1, Id("torch"));
  ComponentContainer* other = Make("torch", 1, Id("other"));
  mPerson->DoItemEquip(torch);
  torch->Release();  // only the hand holds it
  mPerson->DoItemEquip(other);
  other->Release();  // only the wait holds it
  auto exchange = [this]() {
    auto* carry = static_cast<TestCarryComponent*>(mPerson->mpCarry);
    CarryLog().clear();
    carry->mpfEvent(carry->mpEventArg, 6, 0);
    Frames(1);
  };
  exchange();
  EXPECT_EQ(mPerson->mapWeapon[PersonSim::kWeaponRightHand], other);
  EXPECT_EQ(mPerson->CarryObjectName(), Id("other"));
  EXPECT_EQ(CarryLog(), (std::vector<std::string>{"release", "gone", "acquire", "equip 1"}));

  // The held item asked for again: the hand lets go and takes it back.
  mPerson->DoItemEquip(other);
  exchange();
  EXPECT_EQ(mPerson->mapWeapon[PersonSim::kWeaponRightHand], other);
  EXPECT_EQ(CarryLog(), (std::vector<std::string>{"release", "acquire", "equip 1"}));
  EXPECT_EQ(other->mnLockCount, 1) << "the hand's lock alone";
}

TEST_F(PersonScriptTest, APendingItemIsMadeAtTheHandAndAnItemPutAwayGoesBackToItsPlace) {
  // The walker's stream and the streamed torches beside it do not fit the
  // quartered stream heap of a tiny-heaps run.
  if (Mem_TinyHeaps()) GTEST_SKIP() << "needs the stream heap's full size";
  PersonSim_SetCarryObjectOps(&kCarryOps);
  discwriter::RomInstanceWriter placed(Id("torch_2"), Id("torch"));
  placed.Position(4, 1, 2);
  placed.Rotation(0, 0.70710678f, 0, 0.70710678f);
  AddInstance(placed.Bytes());
  // The torch of the placed record, as the world holds it.
  StreamedInstance* record = StreamedInstance_Create(Id("torch_2"), 0, 0);
  ASSERT_NE(record, nullptr);
  const Mtx_t origin = animtest::IdentityMtx();
  ComponentContainer* torch = ComponentContainerMgr::CreateContainer(&origin, record, 1, 0, nullptr);
  record->Delete(0);
  ASSERT_NE(torch, nullptr);
  mPerson->DoItemEquip(torch);
  Frames(1);
  ASSERT_EQ(mPerson->CarryObjectName(), Id("torch_2"));

  // An item by its instance name waits until the held one reports that it is
  // put away; then it is made at the hand and equipped.
  mPerson->DoItemEquip(Id("torch_1"));
  EXPECT_EQ(mPerson->mapWeapon[PersonSim::kWeaponRightHand], torch);
  auto* carry = static_cast<TestCarryComponent*>(mPerson->mpCarry);
  CarryLog().clear();
  carry->mpfEvent(carry->mpEventArg, 6, 0);
  Frames(1);
  EXPECT_EQ(mPerson->CarryObjectName(), Id("torch_1"));
  EXPECT_EQ(mPerson->mnPendingCarryId, 0u);
  EXPECT_EQ(CarryLog(), (std::vector<std::string>{"release", "acquire", "equip 1"}));
  ComponentContainer* made = mPerson->mapWeapon[PersonSim::kWeaponRightHand];
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made, torch);
  Frames(1);
  ExpectNear(At(made), MarkerAt(kMarkerRightHand), 1e-4f, "made at the hand");

  // Put away with nothing waiting: the hand lets go; with the reset asked
  // for, the torch goes back where its record placed it.
  mPerson->DoItemEquip(torch);
  carry = static_cast<TestCarryComponent*>(mPerson->mpCarry);
  carry->mpfEvent(carry->mpEventArg, 6, 0);
  Frames(1);
  ASSERT_EQ(mPerson->mapWeapon[PersonSim::kWeaponRightHand], torch);
  torch->mWorld.m[3][0] = 9.0f;  // wherever it was carried
  mPerson->CarryObjectReset();
  carry = static_cast<TestCarryComponent*>(mPerson->mpCarry);
  CarryLog().clear();
  carry->mpfEvent(carry->mpEventArg, 6, 0);
  Frames(1);
  EXPECT_EQ(mPerson->mpCarry, nullptr);
  EXPECT_EQ(mPerson->mapWeapon[PersonSim::kWeaponRightHand], nullptr);
  EXPECT_EQ(mPerson->mnFlags & (kPsfCarryChange | kPsfCarryReset), 0u);
  EXPECT_EQ(CarryLog(), std::vector<std::string>{"release"});
  ExpectNear(At(torch), {4, 1, 2}, 1e-5f, "back at its place");
  EXPECT_NEAR(std::fabs(torch->mWorld.m[0][2]), 1.0f, 1e-5f) << "a quarter turn, as its record turns it";
  torch->Release();
}

// ---- the hair ----

TEST_F(PersonScriptTest, TheHairPlaysWhatItsRecordPairsWithTheBodysAnimation) {
  MakeWithHair("mop");
  const u32 idle = animtest::IdOf("walker_idle");
  const u32 walk = animtest::IdOf("walker_walk");
  const u32 run = animtest::IdOf("walker_run");
  Frames(2);
  ASSERT_EQ(LastAnim(mPerson->mpCharacter), idle);
  EXPECT_EQ(LastAnim(mPerson->mpHairCharacter), idle) << "a move of the body: that move of the hair's table";

  // A new hair starts at once on the animation its record pairs with the
  // body's, without waiting for the body's next one, and in step with it.
  LoadScript(
      "function style(p, h) p:sethairstyle(h) end\n"
      "function play(p, a) p:playanim(a) end\n");
  Character* before = mPerson->mpHairCharacter;
  Run("style", {Name(Id("curls"))});
  ASSERT_NE(mPerson->mpHairCharacter, before);
  EXPECT_EQ(mPerson->mpOldHairCharacter, before) << "drawn until the new one has been";
  EXPECT_EQ(LastAnim(mPerson->mpHairCharacter), walk);
  EXPECT_EQ(mPerson->mpHairCharacter->Request(mPerson->mpHairCharacter->LastReq()).duration,
            mPerson->mpCharacter->Request(mPerson->mpCharacter->LastReq()).duration);
  Frames(1);
  // Started at the body's time, not at 0 (the hair is updated after the
  // body: its own step of this frame comes on top).
  const float ahead = mPerson->mpHairCharacter->GetAnimTime() - mPerson->mpCharacter->GetAnimTime();
  EXPECT_GE(ahead, 0.0f);
  EXPECT_LE(ahead, kStep + 1e-4f);
  EXPECT_GT(mPerson->mpHairCharacter->GetAnimTime(), kStep + 1e-3f);

  // An animation played by its name pairs through the record too.
  Run("play", {Name(walk)});
  Frames(1);
  EXPECT_EQ(LastAnim(mPerson->mpHairCharacter), run);
}

// ---- the copy in a mirror ----

// A mirror standing across x = -1.5, facing +x.
bool MirrorAtXMinus1_5(Component*, V_t* normal, V_t* point) {
  *normal = {1, 0, 0};
  *point = {-1.5f, 0, 0};
  return true;
}
V_t Mirrored(const V_t& v) { return {-3.0f - v.x, v.y, v.z}; }
float Det3(const Mtx_t& m) {
  return m.m[0][0] * (m.m[1][1] * m.m[2][2] - m.m[1][2] * m.m[2][1]) -
         m.m[0][1] * (m.m[1][0] * m.m[2][2] - m.m[1][2] * m.m[2][0]) +
         m.m[0][2] * (m.m[1][0] * m.m[2][1] - m.m[1][1] * m.m[2][0]);
}

TEST_F(PersonScriptTest, TheMirrorCopyHoldsTheHandMeshesAndWearsTheHairGear) {
  // The walker's stream and the streamed gear beside it do not fit the
  // quartered stream heap of a tiny-heaps run.
  if (Mem_TinyHeaps()) GTEST_SKIP() << "needs the stream heap's full size";
  MeshEntries() = {{Id("lantern"), true}, {Id("unlit"), false}};
  MakeWithHair("mop");
  LoadScript(
      "function hold(p, hand, c) p:sethand(hand, c) end\n"
      "function gear(p, g) p:setheadgear(g) end\n");
  ComponentContainer* left = Make("lantern");
  ComponentContainer* right = Make("unlit");
  Run("hold", {Name(Id("left")), Table(left)});
  Run("hold", {Name(Id("right")), Table(right)});
  left->Release();
  right->Release();
  Run("gear", {Name(Id("lantern_1"))});
  Stream();
  ASSERT_NE(mPerson->mpHairGear, nullptr);
  mPersonDesc.mirrorcharacter = 1;
  PersonSim_SetMirrorPlaneSource(MirrorAtXMinus1_5);
  mPerson->SetMirror(left->GetComponentByType(MeshComponent::kType));  // only tested against null
  Frames(20, {1.5f, 0, 0});

  DrawnNow().clear();
  PersonSim::RenderMirrorCB(mPerson);
  // The left hand's lantern and the gear; the right hand's mesh has not
  // loaded. Each at the mirror image of where the real one is, mirrored
  // (its axes handed the other way), not turned.
  ASSERT_EQ(DrawnNow().size(), 2u);
  const struct {
    const char* what;
    ComponentContainer* real;
  } expected[] = {{"left hand", left}, {"hair gear", mPerson->mpHairGear}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].what);
    const DrawnMesh& drawn = DrawnNow()[i];
    EXPECT_EQ(drawn.name, Id("lantern"));
    const V_t real = At(expected[i].real);
    const V_t image = Row(drawn.at, 3);
    EXPECT_NEAR(image.x, Mirrored(real).x, 1e-3f);
    EXPECT_NEAR(image.z, real.z, 1e-3f);
    // The copy stands at the feet, the real body a skin's width lower.
    EXPECT_NEAR(image.y, real.y, 0.1f);
    EXPECT_LT(Det3(drawn.at), -0.5f);
  }
  EXPECT_LT(Row(DrawnNow()[0].at, 3).x, -2.5f) << "behind the mirror";
}

}  // namespace
