// The fixture of the logic component tests: the entity fixture with the
// archetypes of tests/data/entity/logic.at (as text, or written by the binary
// writer and read back) and a few lines of Talmyr, frames run in the game's
// order, and the scene every messager test uses.
#pragma once

#include <string>
#include <vector>

#include "entity/componentcontainer.h"
#include "tests/entity/entitytest.h"


namespace entitytest {

class LogicTest : public EntityTest, public ::testing::WithParamInterface<Form> {
 protected:
  void SetUp() override;

  // One frame as the game world runs it: the component passes, the container
  // manager, the script collector and the script manager.
  static void Frame(float dt);
  // The log since the last call, the counters' updates left out; then an
  // empty log.
  static std::vector<std::string> Take();
  // Calls the script function with the container's table.
  static void CallScript(const char* function, ComponentContainer* c);
  // The first component of the type in the container.
  template <class T>
  static T* Get(ComponentContainer* c) {
    return static_cast<T*>(c->GetComponentByType(T::kType));
  }
  // A container that is a child of parent (owned, in its parent's space).
  static ComponentContainer* MakeChild(const char* archetype, const char* id, ComponentContainer* parent);
  // Deletes the container as the manager does (its persistent state saved),
  // whatever its locks.
  static void Delete(ComponentContainer* c);
  // Every container gone: the container manager made anew.
  static void ClearScene();

  // The tree root - node - kid - grandkid with the host archetype at kid
  // (every other one an "ear"), and the container "other" beside it. Returns kid.
  static ComponentContainer* Scene(const char* host);
};

// "msg c@<owner> <message>", the counter's log line.
std::string Heard(const char* owner, const char* message);

}  // namespace entitytest
