/*
 * Turns received messages into sends to other containers, chosen by flags and an id list in the
 * parameter block. Both components share the free functions that find the root, walk an id list
 * and walk the children. MessagerComponent::Message does its one mapping inline;
 * Messager2Component::Message gets a target from Target, runs DispatchMessage for each matching
 * pair and then may pass the message on. Handlers run inside each send, so the tree can change
 * between two steps of one method.
 */
#include "entity/messager.h"

#include <cstddef>
#include <cstring>

#include "entity/archetypes.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"

static_assert(MessagerComponent::kType == 0xAC052E00u && Messager2Component::kType == 0x1A79BB23u);

// The entries are not in struct order: objlist is third here but last in the block, at offset 16.
// The offsetof values, not the positions, say where a field lies.
const ComponentStructDescEntry aMessagerComponentStructDesc[5] = {
    ComponentField("startmessage", FieldWord, offsetof(MessagerComponentParams, startmessage)),
    ComponentField("sendmessage", FieldWord, offsetof(MessagerComponentParams, sendmessage)),
    ComponentField("objlist", FieldList, offsetof(MessagerComponentParams, objlist)),
    ComponentField("sendchild", FieldWord, offsetof(MessagerComponentParams, sendchild)),
    ComponentField("sendparent", FieldWord, offsetof(MessagerComponentParams, sendparent)),
};

const ComponentStructDescEntry aMessager2ComponentStructDesc[7] = {
    ComponentField("startmessages", FieldList, offsetof(Messager2ComponentParams, startmessages)),
    ComponentField("sendmessages", FieldList, offsetof(Messager2ComponentParams, sendmessages)),
    ComponentField("forward", FieldWord, offsetof(Messager2ComponentParams, forward)),
    ComponentField("objlist", FieldList, offsetof(Messager2ComponentParams, objlist)),
    ComponentField("sendchild", FieldWord, offsetof(Messager2ComponentParams, sendchild)),
    ComponentField("sendparent", FieldWord, offsetof(Messager2ComponentParams, sendparent)),
    ComponentField("sendtoplevelparent", FieldWord, offsetof(Messager2ComponentParams, sendtoplevelparent)),
};

// The field names of the data and their name ids.
static_assert(Halvoran::Crc32("startmessage").Value() == 0x8541406Cu &&
              Halvoran::Crc32("sendmessage").Value() == 0xD058515Cu &&
              Halvoran::Crc32("objlist").Value() == 0x13A005CBu &&
              Halvoran::Crc32("sendchild").Value() == 0x1B519CA1u &&
              Halvoran::Crc32("sendparent").Value() == 0xDED48995u &&
              Halvoran::Crc32("startmessages").Value() == 0x5F8FA338u &&
              Halvoran::Crc32("sendmessages").Value() == 0x79038A85u &&
              Halvoran::Crc32("forward").Value() == 0xE7912F86u &&
              Halvoran::Crc32("sendtoplevelparent").Value() == 0x5ADDECBEu);

// ---- sending ----

ComponentContainer* Messager_Root(ComponentContainer* c) {
  while (c != nullptr && c->mpParent != nullptr) c = c->mpParent;
  return c;
}

void Messager_SendToList(const ComponentListHeader* ids, u32 msg, int recursive) {
  if (ids == nullptr) return;
  const u32 count = ids->count;
  for (u32 i = 0; i < count; ++i) {
    // Looked up at its turn and not before the loop, so it reflects what earlier sends did. An id
    // listed twice gets the message twice.
    if (ComponentContainer* target = ComponentContainerMgr::FindContainer(ids->Word(i)))
      target->SendMsg(msg, recursive);
  }
}

void Messager_SendToChildren(ComponentContainer* c, u32 msg, int recursive) {
  // The next sibling is read first: a handler may move the child elsewhere.
  // Deletions wait while messages are delivered, so no child goes away here.
  for (ComponentContainer* child = c->mpFirstChild; child != nullptr;) {
    ComponentContainer* next = child->mpNextSibling;
    child->SendMsg(msg, recursive);
    child = next;
  }
}

namespace {

void CopyBlock(void* block, size_t size, const void* params) {
  if (params != nullptr) {
    std::memcpy(block, params, size);
  } else {
    std::memset(block, 0, size);
  }
}

u32 ListCount(const ComponentListHeader* list) { return list != nullptr ? static_cast<u32>(list->count) : 0u; }

}  // namespace

// ---- MessagerComponent ----

MessagerComponent::MessagerComponent(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  CopyBlock(&mParams, sizeof mParams, params);
}

void MessagerComponent::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

void MessagerComponent::Message(u32 msg) {
  if (msg != mParams.startmessage) return;
  const u32 out = mParams.sendmessage;
  const int recursive = static_cast<int>(mParams.sendchild.get());
  // The root send replaces the sends to the children. With sendparent 0 and sendchild 1 each child
  // gets the message; with both 0 only the list below is served. In a container without a parent
  // the root is the container itself, so it receives its own outgoing message.
  if (mParams.sendparent != 0u) {
    Messager_Root(GetOwner())->SendMsg(out, recursive);
  } else if (recursive != 0) {
    Messager_SendToChildren(GetOwner(), out, recursive);
  }
  Messager_SendToList(mParams.objlist.get(), out, recursive);
}

// ---- Messager2Component ----

Messager2Component::Messager2Component(u32 name, ComponentContainer* owner, const void* params)
    : Component(name, owner) {
  CopyBlock(&mParams, sizeof mParams, params);
}

void Messager2Component::LoadParams(const ComponentHeader* items, int existed) {
  kParams.Load(&mParams, this, items, existed);
}

ComponentContainer* Messager2Component::GetMyTopLevelParent() { return Messager_Root(GetOwner()); }

ComponentContainer* Messager2Component::Target() {
  // sendparent wins over sendtoplevelparent, and its answer is final: in a container without a
  // parent it gives null even when the root flag is set as well.
  if (mParams.sendparent != 0u) return GetOwner()->mpParent;
  if (mParams.sendtoplevelparent != 0u) return GetMyTopLevelParent();
  return nullptr;
}

void Messager2Component::DispatchMessageToChildren(u32 msg) {
  const int recursive = static_cast<int>(mParams.sendchild.get());
  if (recursive != 0) Messager_SendToChildren(GetOwner(), msg, recursive);
}

void Messager2Component::DispatchMessageToListeners(u32 msg) {
  Messager_SendToList(mParams.objlist.get(), msg, static_cast<int>(mParams.sendchild.get()));
}

void Messager2Component::DispatchMessage(int index, ComponentContainer* target) {
  const ComponentListHeader* outgoing = mParams.sendmessages.get();
  // The two lists may differ in length. With three incoming and two outgoing messages, index 2 is
  // out of range and sends nothing, not even to the listeners.
  if (index < 0 || static_cast<u32>(index) >= ListCount(outgoing)) return;
  const u32 out = outgoing->Word(static_cast<u32>(index));
  // The flag test matters for a target handed in by a caller, since one from Target is non-null
  // only with a flag set. With a flag set but a null target, the message goes to the children
  // instead.
  if (target != nullptr && SendsUp()) {
    target->SendMsg(out, static_cast<int>(mParams.sendchild.get()));
  } else {
    DispatchMessageToChildren(out);
  }
  DispatchMessageToListeners(out);
}

void Messager2Component::DispatchAllMessages(ComponentContainer* target) {
  const u32 n = ListCount(mParams.startmessages.get());
  for (u32 i = 0; i < n; ++i) DispatchMessage(static_cast<int>(i), target);
}

void Messager2Component::Message(u32 msg) {
  // Worked out once before the first send, so all upward sends for this message go to the same
  // container even if a handler moves the owner.
  ComponentContainer* target = Target();
  const ComponentListHeader* incoming = mParams.startmessages.get();
  const u32 n = ListCount(incoming);
  for (u32 i = 0; i < n; ++i) {
    // The search goes on after a match: an id listed at several indexes sends each of their
    // outgoing messages, in list order.
    if (incoming->Word(i) == msg) DispatchMessage(static_cast<int>(i), target);
  }
  // Reached whether or not a pair matched, so with forward set, unlisted messages are passed on
  // too; a matched one follows its outgoing messages.
  if (mParams.forward == 0u) return;
  // Passed on as it came: here the children get it even when the target did.
  if (target != nullptr && SendsUp()) target->SendMsg(msg, static_cast<int>(mParams.sendchild.get()));
  DispatchMessageToChildren(msg);
  DispatchMessageToListeners(msg);
}

// ---- factories ----

template class ComponentFactoryOf<MessagerComponent>;
template class ComponentFactoryOf<Messager2Component>;
