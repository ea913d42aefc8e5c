// Effect components in containers made from archetype text, over the written
// night scene of the world-effect pictures: the script, archetype, factory
// and container managers run beside the scene, and a frame is what the game
// does with them (components, then containers, then the queued drawing).
// The test component type "msglog" records the messages containers receive.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/crc32.h"
#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "script/dscriptmgr.h"
#include "tests/core/nameid.h"
#include "tests/entity/msglogcomponent.h"
#include "tests/render/worldfxscene.h"

namespace effectscene {

using testnames::Id;

class EffectTest : public worldfxscene::WorldFxGoldenTest {
 protected:
  void SetUp() override {
    WorldFxGoldenTest::SetUp();
    testmsglog::Messages().clear();
    DScriptMgr::Create();
    ArchetypeMgr::Create();
    ComponentFactoryMgr::Create();
    ComponentContainerMgr::Create();
  }
  void TearDown() override {
    ComponentContainerMgr::Destroy();
    ComponentFactoryMgr::Destroy();
    ArchetypeMgr::Destroy();
    DScriptMgr::Destroy();
    WorldFxGoldenTest::TearDown();
  }

  static void LoadArchetypes(const std::string& text) {
    ASSERT_GT(ArchetypeMgr::ParseFile(text.data(), static_cast<int>(text.size()), "effects.at"), 0);
  }
  static ComponentContainer* Make(const char* archetype, const Mtx_t& at, u32 id = 0) {
    return ComponentContainerMgr::CreateContainer(&at, Id(archetype), 0, id, 0, nullptr);
  }
  template <class C>
  static C* Of(ComponentContainer* c) {
    return c != nullptr ? static_cast<C*>(c->GetComponentByType(C::kType)) : nullptr;
  }
  // The update part of a game frame.
  static void Step(float dt = 1.0f / 60) {
    ComponentFactoryMgr::Update(dt);
    ComponentContainerMgr::Update(dt);
  }
  // A whole frame seen from eye: update, queue what is in view, draw.
  void DrawFrame(const V_t& eye, const V_t& target, float dt = 1.0f / 60) {
    StartFrame(eye, target);
    Step(dt);
    ComponentContainerMgr::Render();
    RenderMgr_Render();
  }
};

}  // namespace effectscene
