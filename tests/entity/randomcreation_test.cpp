// Random creation in scenes built from archetype data: it picks children
// once, sends each picked one (and its own children) its message, and keeps
// that choice across a save.
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "entity/randomcreation.h"
#include "tests/entity/logictest.h"

namespace {

using namespace entitytest;
using Lines = std::vector<std::string>;

const char* const kKids[] = {"kid1", "kid2", "kid3", "kid4", "kid5"};
const char* const kSubs[] = {"sub1", "sub2", "sub3", "sub4", "sub5"};

class RandomCreationTest : public LogicTest {
 protected:
  // The picker "root" with five children, each with a child of its own.
  static ComponentContainer* Picker(const char* archetype, int allowPersist) {
    ComponentContainer* root = Make(archetype, 0, Id("root"), allowPersist);
    for (int i = 0; i < 5; ++i) MakeChild("ear", kSubs[i], MakeChild("ear", kKids[i], root));
    Take();
    return root;
  }
  // The children that heard "ping", each checked to be followed by its own child.
  static std::vector<int> Picked(const Lines& heard) {
    std::vector<int> picked;
    for (size_t at = 0; at < heard.size(); at += 2) {
      int kid = -1;
      for (int i = 0; i < 5; ++i) {
        if (heard[at] == Heard(kKids[i], "ping")) kid = i;
      }
      EXPECT_GE(kid, 0) << heard[at];
      if (kid < 0) break;
      if (at + 1 >= heard.size()) {
        ADD_FAILURE() << "the last picked child's own child heard nothing";
        break;
      }
      EXPECT_EQ(heard[at + 1], Heard(kSubs[kid], "ping"));
      picked.push_back(kid);
    }
    return picked;
  }
};

TEST_P(RandomCreationTest, PicksTwoChildrenOnceAndKeepsItsChoiceAcrossASave) {
  std::set<int> seen;
  for (unsigned seed = 1; seed <= 10; ++seed) {
    std::srand(seed);
    ClearScene();
    ComponentContainer* root = Picker("picker", 0);
    Frame(0.1f);
    const std::vector<int> picked = Picked(Take());
    ASSERT_EQ(picked.size(), 2u);
    EXPECT_NE(picked[0], picked[1]);
    seen.insert(picked.begin(), picked.end());
    Frame(0.1f);
    EXPECT_EQ(Take(), Lines{});
    EXPECT_EQ(Get<RandomCreationComponent>(root)->mnPending, 0);
  }
  EXPECT_GT(seen.size(), 2u);  // not always the same two

  // A persistent picker, saved and made again: nothing more is sent. A reset
  // picks again.
  ClearScene();
  Picker("picker", 1);
  Frame(0.1f);
  EXPECT_EQ(Picked(Take()).size(), 2u);
  ComponentContainerMgr::ForcePersistenceSave();
  ClearScene();
  ComponentContainer* root = Picker("picker", 1);
  Frame(0.1f);
  EXPECT_EQ(Take(), Lines{});
  CallScript("reset", root);
  Take();
  Frame(0.1f);
  EXPECT_EQ(Picked(Take()).size(), 2u);
}

TEST_P(RandomCreationTest, PickCountsBeyondTheChildrenAndZero) {
  Picker("picker|pickall", 0);
  Frame(0.1f);
  std::vector<int> picked = Picked(Take());
  EXPECT_EQ(std::set<int>(picked.begin(), picked.end()).size(), 5u);  // each child once
  EXPECT_EQ(picked.size(), 5u);

  ClearScene();
  ComponentContainer* root = Picker("picker|picknone", 0);
  Frame(0.1f);
  EXPECT_EQ(Take(), Lines{});
  EXPECT_EQ(Get<RandomCreationComponent>(root)->mnPending, 0);

  // Without children nothing happens either.
  ClearScene();
  root = Make("picker", 0, Id("root"));
  Take();
  Frame(0.1f);
  EXPECT_EQ(Take(), Lines{});
}

INSTANTIATE_TEST_SUITE_P(Forms, RandomCreationTest, ::testing::Values(Form::kText, Form::kBinary),
                         [](const auto& info) { return info.param == Form::kText ? "Text" : "Binary"; });

}  // namespace
