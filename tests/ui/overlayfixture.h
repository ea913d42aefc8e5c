// A small overlay world for tests: the script machine, the descriptor
// manager with an "overlay" record and the seven "effect" records, and a
// test element kind that draws a textured quad in draw mode 0 and can be
// held back as not ready, counted when deleted and made to die on request.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "ui/elementeffects.h"
#include "ui/overlay.h"
#include "ui/overlaydesc.h"
#include "ui/overlayelement.h"

class TestElement : public OverlayElement {
 public:
  TestElement(u32 texture, float x, float y, float w, float h, int layer)
      : OverlayElement(nullptr, x, y, h, w, layer, 1.0f, 1) {
    mNameId = texture;
    ++sLive;
  }
  ~TestElement() override { --sLive; }

  VM::VMObject* GetTalmyrClass() override {
    if (sClass == nullptr) {
      sClass = VM::NewTable(nullptr);
      VM::LockObject(sClass);
      AddBaseTalmyrFunctions(sClass, "testelement");
    }
    return sClass;
  }
  void RenderElement() override {
    vec2f p[9];
    BuildModePoints(0, p);
    const float rgba[4] = {1, 1, 1, mAlpha};
    DrawQuad(mNameId, p, rgba);
  }
  int IsReady() override { return mReady; }
  int IsReadyToDie() override { return mDie || OverlayElement::IsReadyToDie(); }

  int mReady = 1;
  int mDie = 0;
  static int sLive;
  static VM::VMObject* sClass;  // forgotten with the machine
};

// An effect that reports fixed corner offsets, for averaging and ordering.
class OffsetEffect : public ElementEffects {
 public:
  OffsetEffect(int priority, float dx, float dy, u32 name = 0, int blocking = 0)
      : ElementEffects(priority, blocking), mDx(dx), mDy(dy), mName(name) {}
  u32 GetName() override { return mName; }
  void Update(float dt) override { mSteps.push_back(dt); }
  void GetVert(int corner, float* x, float* y) override {
    ElementEffects_PlainVert(100, 50, corner, x, y);
    *x += mDx;
    *y += mDy;
  }
  float mDx, mDy;
  u32 mName;
  std::vector<float> mSteps;
};

// The descriptor records the overlay looks for on its first updates, and
// moreRecords (whole records of other types).
inline void LoadOverlayDescriptors(const std::string& overlayRows = "", const std::string& moreRecords = "") {
  std::string text = "<descriptors>\n<overlay name=\"overlay\">" + overlayRows + "</overlay>\n" + moreRecords;
  for (const char* name : apzEffectNameList) {
    text += std::string("<effect name=\"") + name + "\"><type type=\"" + name + "\"/></effect>\n";
  }
  text += "</descriptors>\n";
  std::vector<char> buffer(text.begin(), text.end());
  ASSERT_EQ(DescMgr::AddXML(buffer.data(), static_cast<int>(buffer.size()), 1, "overlay.ddf"), 1);
  DescMgr::Fixup();
}

class OverlayFixture : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    DScriptMgr::Create();
    ASSERT_TRUE(DScriptMgr::IsCreated());
    DescMgr::Create(DescMgr::kGameHeapSize);
    ASSERT_TRUE(EffectDesc_Register());
    ASSERT_TRUE(OverlayDesc_Register());
    TestElement::sLive = 0;
    TestElement::sClass = nullptr;
  }
  void TearDown() override {
    Overlay::Destroy();
    EXPECT_EQ(TestElement::sLive, 0) << "elements left alive";
    DescMgr::Destroy();
    DScriptMgr::Destroy();
  }

  static u32 Id(const char* name) { return Halvoran::Crc32(name).Value(); }

  static void LoadDescriptors(const std::string& overlayRows = "", const std::string& moreRecords = "") {
    LoadOverlayDescriptors(overlayRows, moreRecords);
  }

  // An overlay past its start state.
  static void StartOverlay(int (*check)() = nullptr, const std::string& overlayRows = "",
                           const std::string& moreRecords = "") {
    LoadDescriptors(overlayRows, moreRecords);
    Overlay::Create(check);
    ASSERT_NE(Overlay::mpOverlay, nullptr);
    Overlay::Update(nullptr, nullptr, 0);  // finds the records
    Overlay::Update(nullptr, nullptr, 0);  // leaves state 0
    ASSERT_EQ(Overlay::mpOverlay->mnState, Overlay::STATE_NORMAL);
  }

  static bool Load(const char* source) {
    const bool ok = DScriptMgr::LoadScript(source, static_cast<int>(std::char_traits<char>::length(source)),
                                           "overlaytest.ds") == 1;
    EXPECT_TRUE(ok) << DScriptMgr::GetLastLoadError().message;
    return ok;
  }
  static void Run(const char* function) { DScriptMgr::Call(Id(function), 0, -1); }
  static float Number(const char* global) {
    const VM::VarType* v = VM::GetVar(Id(global));
    return v != nullptr && v->type == VM::TYPE_NUMBER ? v->GetNumber() : -12345.0f;
  }
  static void SetNumber(const char* global, float value) {
    VM::VarType v;
    VM::SetNumber(&v, value);
    VM::SetVar(Id(global), &v);
  }
  static bool True(const char* global) {
    const VM::VarType* v = VM::GetVar(Id(global));
    return v != nullptr && v->type == VM::TYPE_BOOLEAN && v->value != 0;
  }
};
