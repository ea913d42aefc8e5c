// The messagers: components that route messages between containers without
// scripts.
//
// MessagerComponent turns one message into another and sends it to its
// container's root or children and to a list of containers by id;
// Messager2Component does the same for a list of message pairs and can pass
// the received message itself on as well. Neither keeps state, updates or
// saves anything, and neither keeps its container alive.
//
// Every send is a ComponentContainer::SendMsg, so the message has reached the
// target's components, its event script and (when recursive) its children
// before the send returns. Target ids that name no container are skipped; a
// cycle of messagers in the data ends at the container's nesting limit.
#pragma once

#include "core/crc32.h"
#include "entity/component.h"
#include "entity/componentfactoryof.h"
#include "entity/componentparams.h"
#include "host/bigendian.h"
#include "host/types.h"

// The messager's parameter block: 20 bytes. Flags are words, non-zero for true.
struct MessagerComponentParams {
  be_u32 startmessage;                  // the message that triggers it
  be_u32 sendmessage;                   // the message it sends
  be_u32 sendchild;                     // send recursively (and to the children when not to the root)
  be_u32 sendparent;                    // send to the root of its container
  be_ref<ComponentListHeader> objlist;  // target container ids
};
static_assert(sizeof(MessagerComponentParams) == 20 && offsetof(MessagerComponentParams, objlist) == 16);

extern const ComponentStructDescEntry aMessagerComponentStructDesc[5];

// The messager2's parameter block: 28 bytes.
struct Messager2ComponentParams {
  be_ref<ComponentListHeader> startmessages;  // incoming messages
  be_ref<ComponentListHeader> sendmessages;   // outgoing messages, one per incoming one at the same index
  be_u32 forward;                             // also send the received message itself
  be_u32 sendchild;                           // recursive
  be_u32 sendparent;                          // to the parent of its container
  be_u32 sendtoplevelparent;                  // to the root of its container
  be_ref<ComponentListHeader> objlist;        // target container ids
};
static_assert(sizeof(Messager2ComponentParams) == 28 && offsetof(Messager2ComponentParams, objlist) == 24);

extern const ComponentStructDescEntry aMessager2ComponentStructDesc[7];

// The topmost ancestor of a container, or the container itself.
ComponentContainer* Messager_Root(ComponentContainer* c);
// SendMsg(msg, recursive) on each container whose id the list holds, in list
// order; ids without a container are skipped. A null list is empty.
void Messager_SendToList(const ComponentListHeader* ids, u32 msg, int recursive);
// SendMsg(msg, recursive) on each child of c, in child-list order.
void Messager_SendToChildren(ComponentContainer* c, u32 msg, int recursive);

class MessagerComponent : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("messager").Value();
  static constexpr ComponentParamBlock kParams{sizeof(MessagerComponentParams), aMessagerComponentStructDesc};

  MessagerComponent(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // The trigger message: the message to send goes to the root (with the
  // to-root flag) or else, when recursive, to each child; then to the targets.
  void Message(u32 msg) override;

  MessagerComponentParams mParams;
};

class Messager2Component : public Component {
 public:
  static constexpr u32 kType = Halvoran::Crc32("messager2").Value();
  static constexpr ComponentParamBlock kParams{sizeof(Messager2ComponentParams), aMessager2ComponentStructDesc};

  Messager2Component(u32 name, ComponentContainer* owner, const void* params);

  u32 GetType() override { return kType; }
  void LoadParams(const ComponentHeader* items, int existed) override;
  // Every index whose incoming message is msg sends its outgoing message
  // (DispatchMessage); then, with the pass-through flag, msg itself goes to
  // the parent or root, the children (when recursive) and the targets.
  void Message(u32 msg) override;

  // The root of its container.
  ComponentContainer* GetMyTopLevelParent();
  // msg to each child, when recursive.
  void DispatchMessageToChildren(u32 msg);
  // msg to each target container.
  void DispatchMessageToListeners(u32 msg);
  // The outgoing message of index i: to target when there is one and the
  // to-parent or to-root flag is set, otherwise to the children when
  // recursive; then to the targets. An index without an outgoing message
  // sends nothing.
  void DispatchMessage(int index, ComponentContainer* target);
  // DispatchMessage for every index of the incoming list.
  void DispatchAllMessages(ComponentContainer* target);

  Messager2ComponentParams mParams;

 private:
  // The parent with the to-parent flag, else the root with the to-root flag,
  // else null.
  ComponentContainer* Target();
  bool SendsUp() const { return mParams.sendparent != 0u || mParams.sendtoplevelparent != 0u; }
};

using MessagerComponentFactory = ComponentFactoryOf<MessagerComponent>;

using Messager2ComponentFactory = ComponentFactoryOf<Messager2Component>;
