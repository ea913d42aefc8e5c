// The logic component types register their factories, type ids and
// parameter schemas.
#include <string>

#include "entity/archetypes.h"
#include "entity/component.h"
#include "entity/componentfactory.h"
#include "entity/messageinterpreter.h"
#include "entity/messager.h"
#include "entity/randomcreation.h"
#include "entity/statecontrol.h"
#include "entity/talmyrcaller.h"
#include "entity/timedstatecontrol.h"
#include "entity/timercomponent.h"
#include "tests/entity/entitytest.h"

namespace {

using namespace entitytest;

// Built on EntityTest, not on the parameterised LogicTest: the checks need only the registered
// factories and schemas, so one run without a Form is enough.
class LogicComponentsTest : public EntityTest {};

TEST_F(LogicComponentsTest, EachTypeRegistersItsFactoryAndSchema) {
  const struct {
    const char* name;
    u32 type;
    // This address is compared with what FindFactory returns and then called through, so each row
    // also makes the linker keep the file that defines the type.
    ComponentFactory* factory;
    // Each row keeps four bytes per entry: messager has 5 entries in 20 bytes, timer 4 in 16.
    int blockSize;
    int entries;
  } types[] = {
      {"messager", 0xAC052E00, &MessagerComponentFactory::mFactory, 20, 5},
      {"messager2", 0x1A79BB23, &Messager2ComponentFactory::mFactory, 28, 7},
      {"messageinterpreter", 0x1CA9FA50, &MessageInterpreterComponentFactory::mFactory, 20, 5},
      {"statecontrol", 0x1D2C1467, &StateCtrlComponentFactory::mFactory, 8, 2},
      {"timedstatecontrol", 0x24942F33, &TimedStateControlComponentFactory::mFactory, 24, 6},
      {"timer", 0x6AD0DE1A, &TimerComponentFactory::mFactory, 16, 4},
      {"talmyrcaller", Id("talmyrcaller"), &TalmyrCallerComponentFactory::mFactory, 28, 7},
      {"randomcreation", 0x97BD344B, &RandomCreationComponentFactory::mFactory, 8, 2},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(Id(t.name), t.type);
    EXPECT_EQ(ComponentFactoryMgr::FindFactory(t.type), t.factory);
    EXPECT_EQ(t.factory->GetPriority(), 0);
    const ComponentSchema* schema = ArchetypeMgr::FindSchema(t.type);
    // A missing schema ends the whole test here, since the next lines read through the pointer;
    // later rows then go unchecked.
    ASSERT_NE(schema, nullptr);
    EXPECT_EQ(schema->blockSize, t.blockSize);
    EXPECT_EQ(schema->numEntries, t.entries);
    // A component made without parameters: a zero block, its type, dead.
    Component* c = t.factory->CreateComponent(Id("x"), nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetType(), t.type);
    EXPECT_EQ(c->IsDead(), 1);
    // The component was made with a null owner, so the test frees it itself.
    delete c;
  }
}

}  // namespace
