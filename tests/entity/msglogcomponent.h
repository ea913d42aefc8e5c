// A component type for tests, "msglog": it records each message its container
// receives as "container-id message" (the message in hexadecimal). Including
// this header in a test program registers the type.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "entity/archetypes.h"
#include "entity/component.h"
#include "entity/componentcontainer.h"
#include "entity/componentfactory.h"

namespace testmsglog {

inline std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}

class MsgLogComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("msglog").Value();
  using Component::Component;
  u32 GetType() override { return kType; }
  void Message(u32 msg) override {
    char line[32];
    std::snprintf(line, sizeof line, "%u %08x", GetOwner()->mvId, msg);
    Messages().push_back(line);
  }
  int IsDead() override { return 0; }
};

class MsgLogComponentFactory : public ComponentFactory {
 public:
  MsgLogComponentFactory() { ComponentFactoryMgr::PreRegister(this); }
  void Create() override {
    ComponentFactory::Create();
    ComponentFactoryMgr::Register(MsgLogComponent::kType, this);
    ArchetypeMgr::RegisterComponent(MsgLogComponent::kType, 4, nullptr, 0);
  }
  Component* CreateComponent(u32 name, ComponentContainer* owner, const void*) override {
    return new MsgLogComponent(name, owner);
  }
};
inline MsgLogComponentFactory sFactory;

}  // namespace testmsglog
