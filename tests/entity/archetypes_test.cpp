// Archetypes: the text form (every field kind, inheritance, renames, lists and
// multilists, the limits of the data), the binary form written from the text
// and read back, the checks of binary files, and the ".at" loader.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/database.h"
#include "core/db_fix.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "tests/entity/entitytest.h"
#include "tools/discwriter/archetypewriter.h"

namespace {

using namespace entitytest;

const CounterParams* Params(const Archetype* a, const char* component) {
  if (a == nullptr) return nullptr;
  for (int i = 0; i < a->numComponents; ++i) {
    const ArchetypeComponent* c = a->components[i].get();
    if (c->name == Id(component)) return reinterpret_cast<const CounterParams*>(c->params.get());
  }
  return nullptr;
}

int Parse(const std::string& text) {
  return ArchetypeMgr::ParseFile(text.data(), static_cast<int>(text.size()), "test.at");
}

std::string Archetypes(const std::string& body) { return "<archetypes>\n" + body + "</archetypes>\n"; }

class FormTest : public EntityTest, public ::testing::WithParamInterface<Form> {
 protected:
  void SetUp() override {
    EntityTest::SetUp();
    LoadArchetypes(GetParam());
  }
};

TEST_P(FormTest, EveryFieldKindIsRead) {
  const Archetype* light = ArchetypeMgr::Find(Id("light"));
  ASSERT_NE(light, nullptr);
  EXPECT_EQ(light->numComponents.get(), 1);  // the component of an unknown type is skipped
  EXPECT_EQ(light->persistent, 1);
  EXPECT_EQ(light->updateScript.get(), Id("light_update"));
  EXPECT_EQ(light->eventScript.get(), Id("node_event"));
  const CounterParams* p = Params(light, "glow");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rate.get(), 2.5f);
  EXPECT_EQ(p->target.get(), Id("door"));
  EXPECT_EQ(p->offset[2].get(), 3.0f);
  EXPECT_EQ(p->flags.get(), 1u);
  EXPECT_NEAR(p->angle.get(), 3.14159265f, 1e-6f);
  EXPECT_EQ(p->kinds.get(), 3u);  // fire | ice, converted when the list closed
  EXPECT_EQ(p->tint[0].get(), 1.0f);
  EXPECT_FLOAT_EQ(p->tint[3].get(), 128.0f / 255.0f);
  EXPECT_STREQ(p->label, "hello");
  EXPECT_EQ(p->life.get(), 0u);

  const ComponentListHeader* targets = p->targets.get();
  ASSERT_NE(targets, nullptr);
  ASSERT_EQ(targets->count.get(), 3u);
  EXPECT_EQ(targets->Word(0), Id("a"));
  EXPECT_EQ(targets->Word(2), Id("c"));

  // Written column by column; row r is (float r + 1, name id).
  const ComponentListHeader* rows = p->rows.get();
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->count.get(), 3u);
  for (u32 r = 0; r < 3; ++r) {
    EXPECT_EQ(host::ReadBig<float>(rows->Items() + 8 * r), static_cast<float>(r + 1));
    EXPECT_EQ(host::ReadBig<u32>(rows->Items() + 8 * r + 4), Id(r == 0 ? "a" : r == 1 ? "b" : "c"));
  }
}

TEST_P(FormTest, ChildrenInheritAndOverrideFieldByField) {
  const Archetype* light = ArchetypeMgr::Find(Id("light"));
  const Archetype* lamp = ArchetypeMgr::Find(Id("light|lamp"));
  ASSERT_NE(lamp, nullptr);
  EXPECT_EQ(ArchetypeMgr::Find(Id("lamp")), nullptr);  // known only by its full name
  EXPECT_EQ(lamp->persistent, 0);
  EXPECT_EQ(lamp->eventScript.get(), light->eventScript.get());
  ASSERT_EQ(lamp->numComponents.get(), 2);
  const CounterParams* glow = Params(lamp, "glow");
  EXPECT_EQ(glow->rate.get(), 5.0f);
  EXPECT_EQ(glow->target.get(), Id("door"));
  // The lists are shared, not copied (in the binary file: one list, two references).
  EXPECT_EQ(glow->targets.get(), Params(light, "glow")->targets.get());
  EXPECT_EQ(glow->rows.get(), Params(light, "glow")->rows.get());
  EXPECT_EQ(Params(light, "glow")->rate.get(), 2.5f);  // the parent is untouched

  const Archetype* post = ArchetypeMgr::Find(Id("light|lamp|post"));
  ASSERT_NE(post, nullptr);
  EXPECT_EQ(post->numComponents.get(), 2);
  EXPECT_EQ(post->persistent, 0);  // inherited "no"

  // A parent named by its short name is not found: nothing is inherited.
  const Archetype* orphan = ArchetypeMgr::Find(Id("lamp|orphan"));
  ASSERT_NE(orphan, nullptr);
  EXPECT_EQ(orphan->numComponents.get(), 0);
  EXPECT_EQ(orphan->persistent, 1);
  EXPECT_EQ(orphan->eventScript.get(), 0u);
}

// The same archetype: in the text form the very record, in the binary form a
// copy stored under the old name.
void ExpectSame(const Archetype* a, const Archetype* b) {
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(a->numComponents.get(), b->numComponents.get());
  for (int i = 0; i < a->numComponents; ++i) {
    EXPECT_EQ(a->components[i]->name.get(), b->components[i]->name.get());
    EXPECT_EQ(Params(a, "count")->life.get(), Params(b, "count")->life.get());
  }
}

TEST_P(FormTest, RenamesLeadToTheirTargets) {
  ExpectSame(ArchetypeMgr::Find(Id("oldbox")), ArchetypeMgr::Find(Id("box")));
  ExpectSame(ArchetypeMgr::Find(Id("old")), ArchetypeMgr::Find(Id("new")));
  EXPECT_EQ(ArchetypeMgr::Find(Id("mid")) != nullptr, true);
  EXPECT_EQ(ArchetypeMgr::Find(Id("nothing")), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Forms, FormTest, ::testing::Values(Form::kText, Form::kBinary),
                         [](const auto& info) { return info.param == Form::kText ? "Text" : "Binary"; });

using ArchetypeTest = EntityTest;

TEST_F(ArchetypeTest, RenameCyclesEndAndExcessRenamesAreIgnored) {
  std::string renames = "<renaming><rename from='x' to='y'/><rename from='y' to='x'/>";
  for (int i = 0; i < 31; ++i) renames += "<rename from='r" + std::to_string(i) + "' to='box'/>";
  renames += "</renaming>";
  Parse(renames + Archetypes("<archetype name='box'/>"));
  EXPECT_EQ(ArchetypeMgr::NumRenames(), ArchetypeMgr::kMaxRenames);
  EXPECT_EQ(ArchetypeMgr::Find(Id("x")), nullptr);
  EXPECT_NE(ArchetypeMgr::Find(Id("r29")), nullptr);
  EXPECT_EQ(ArchetypeMgr::Find(Id("r30")), nullptr);  // the 33rd rename
}

TEST_F(ArchetypeTest, TheLimitsOfTheDataDropTheExcess) {
  std::string items;
  for (int i = 0; i < 25; ++i) items += "<item value='i" + std::to_string(i) + "'/>";
  std::string components;
  for (int i = 0; i < 17; ++i) components += "<component name='c" + std::to_string(i) + "' type='counter'/>";
  Parse(Archetypes(
      "<archetype name='many'>"
      "<component name='glow' type='counter'>"
      "<list name='targets'>" + items + "</list>"
      "<multilist name='rows' numlists='2' numitems='2'>"
      "<mllist type='float'><mlitem value='1'/><mlitem value='2'/><mlitem value='99'/></mllist>"
      "<mllist type='crc32'><mlitem value='a'/></mllist>"
      "<mllist type='crc32'><mlitem value='z'/></mllist>"
      "</multilist></component>" +
      components + "</archetype>"
      "<archetype name='badtable'><component name='glow' type='counter'>"
      "<multilist name='rows' numlists='3' numitems='2'><mllist type='float'><mlitem value='1'/></mllist>"
      "</multilist></component></archetype>"
      "<archetype name='swap'><component name='glow' type='counter'><float name='rate' value='1'/></component>"
      "</archetype>"
      "<archetype name='retyped' parent='swap'><component name='glow' type='mover'>"
      "<float name='rate' value='4'/><float name='speed' value='8'/></component></archetype>"));

  const Archetype* many = ArchetypeMgr::Find(Id("many"));
  ASSERT_NE(many, nullptr);
  EXPECT_EQ(many->numComponents.get(), kArchetypeMaxComponents);
  const CounterParams* p = Params(many, "glow");
  EXPECT_EQ(p->targets->count.get(), 20u);
  EXPECT_EQ(p->targets->Word(19), Id("i19"));
  ASSERT_EQ(p->rows->count.get(), 2u);
  EXPECT_EQ(host::ReadBig<float>(p->rows->Items() + 8), 2.0f);  // the third float has no row
  EXPECT_EQ(host::ReadBig<u32>(p->rows->Items() + 4), Id("a"));
  EXPECT_EQ(ArchetypeMgr::SharedListSize(p->rows.get()), 20u);

  // A table whose rows would not match the field's row size is not made.
  EXPECT_EQ(Params(ArchetypeMgr::Find(Id("badtable")), "glow")->rows.get(), nullptr);

  // An inherited component keeps its type; its fields are read by that type.
  const Archetype* retyped = ArchetypeMgr::Find(Id("swap|retyped"));
  ASSERT_NE(retyped, nullptr);
  EXPECT_EQ(retyped->components[0]->type.get(), kCounterType);
  EXPECT_EQ(Params(retyped, "glow")->rate.get(), 4.0f);
}

// A crc32 cell of a multilist holds a name's CRC-32, or an id with no name
// written as "0x" and eight hexadecimal digits; a cell written as an id in any
// other way is reported with its line and left 0, and the cells after it are
// still read.
TEST_F(ArchetypeTest, AMultilistsCrc32CellTakesANameOrAnIdOfEightHexDigits) {
  struct Cell {
    const char* text;
    u32 id;       // what the cell holds
    bool warned;  // whether the log reports it
  };
  const Cell cells[] = {
      {"0xCC490E68", 0xCC490E68u, false},
      {"0X0000000a", 0x0000000Au, false},
      {"0xffffffff", 0xFFFFFFFFu, false},
      {"mud", Id("mud"), false},
      {"x0CC490E68", Id("x0CC490E68"), false},  // a name, not an id
      {"", Id(""), false},
      {"0x", 0, true},
      {"0xCC490E6", 0, true},     // seven digits
      {"0xCC490E681", 0, true},   // nine
      {"0x00CC490E68", 0, true},  // ten, the value would still fit
      {"0xCC49OE68", 0, true},    // a letter O
      {"0xCC49 0E68", 0, true},
      {"0x-C490E68", 0, true},
  };
  std::string items;
  for (const Cell& c : cells) items += std::string("\n<mlitem value='") + c.text + "'/>";
  const int n = static_cast<int>(std::size(cells));
  testing::internal::CaptureStderr();
  Parse(Archetypes("<archetype name='table'><component name='glow' type='counter'>"
                   "<multilist name='rows' numlists='2' numitems='" + std::to_string(n) + "'>"
                   "<mllist type='float'></mllist><mllist type='crc32'>" + items + "\n</mllist>"
                   "</multilist></component></archetype>"));
  const std::string log = testing::internal::GetCapturedStderr();
  const CounterParams* p = Params(ArchetypeMgr::Find(Id("table")), "glow");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(p->rows.get(), nullptr);
  ASSERT_EQ(p->rows->count.get(), static_cast<u32>(n));
  for (int i = 0; i < n; ++i) {
    SCOPED_TRACE(cells[i].text);
    EXPECT_EQ(host::ReadBig<u32>(p->rows->Items() + 8 * i + 4), cells[i].id);
    // The item of cells[i] stands on line 3 + i.
    const std::string where = "test.at: line " + std::to_string(3 + i) + ": a crc32 item";
    EXPECT_EQ(log.find(where) != std::string::npos, cells[i].warned) << log;
  }
}

TEST_F(ArchetypeTest, AFileEndingInsideAnArchetypeAddsNothingOfIt) {
  EXPECT_EQ(Parse(Archetypes("<archetype name='done'/>") + "<archetype name='cut'><component name='glow' "
                                                              "type='counter'><list name='targets'><item value='a'/>"),
            1);
  EXPECT_NE(ArchetypeMgr::Find(Id("done")), nullptr);
  EXPECT_EQ(ArchetypeMgr::Find(Id("cut")), nullptr);
}

// A text whose archetype lost its closing rows: the next archetype ends it,
// keeps its own components and is there under its own name, and the log says
// where.
TEST_F(ArchetypeTest, AnArchetypeLeftOpenEndsWhereTheNextBegins) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(Parse(Archetypes("<archetype name='open'><component name='glow' type='counter'><float name='rate' "
                             "value='3'/>\n<archetype name='next'><component name='pulse' type='counter'>"
                             "<float name='rate' value='5'/></component></archetype>")),
            2);
  const std::string log = testing::internal::GetCapturedStderr();
  const Archetype* open = ArchetypeMgr::Find(Id("open"));
  const Archetype* next = ArchetypeMgr::Find(Id("next"));
  ASSERT_NE(open, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(open->numComponents, 1);
  EXPECT_EQ(Params(open, "glow")->rate.get(), 3.0f);
  EXPECT_EQ(Params(open, "pulse"), nullptr);
  EXPECT_EQ(Params(next, "pulse")->rate.get(), 5.0f);
  EXPECT_NE(log.find("an archetype opens inside the archetype open, whose closing row is missing"), std::string::npos) << log;
}

TEST_F(ArchetypeTest, ALaterArchetypeOfTheSameNameWins) {
  Parse(Archetypes("<archetype name='twice' persistent='no'/><archetype name='twice'/>"));
  EXPECT_EQ(ArchetypeMgr::Find(Id("twice"))->persistent, 1);
}

// A field known only by its id is named by the id in hexadecimal; anything
// else that starts with 0x is a name like any other.
TEST_F(ArchetypeTest, AFieldNameOfEightHexDigitsIsItsId) {
  char id[16];
  std::snprintf(id, sizeof id, "0x%08X", Id("rate"));
  Parse(Archetypes(std::string("<archetype name='h'><component name='glow' type='counter'><float name='") + id +
                   "' value='4'/><crc32 name='0xtarget' value='door'/></component></archetype>"));
  const CounterParams* p = Params(ArchetypeMgr::Find(Id("h")), "glow");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rate.get(), 4.0f);
  EXPECT_EQ(p->target.get(), 0u);
}

// A field row whose name the component's type does not have (a misspelling)
// is skipped, and the log names the file, line, archetype, component and
// field: the field keeps what it had, the rows after it are read.
TEST_F(ArchetypeTest, AFieldTheComponentDoesNotHaveIsReported) {
  testing::internal::CaptureStderr();
  Parse(Archetypes("<archetype name='spawner'><component name='glow' type='counter'><float name='rate' value='2'/>"
                   "</component></archetype>\n<archetype name='twin' parent='spawner'>\n"
                   "<component name='glow' type='counter'><float name='raet' value='7'/>\n"
                   "<crc32 name='target' value='door'/></component></archetype>"));
  const std::string log = testing::internal::GetCapturedStderr();
  const CounterParams* p = Params(ArchetypeMgr::Find(Id("spawner|twin")), "glow");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->rate.get(), 2.0f);
  EXPECT_EQ(p->target.get(), Id("door"));
  EXPECT_NE(log.find("ArchetypeMgr: test.at: line 4: archetype spawner|twin, component glow (type counter): the "
                     "component has no field \"raet\"; the row is skipped\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("no field \"rate\""), std::string::npos) << log;
}

// ---- binary files ----

// The binary file of one archetype "t": a counter "c" whose targets list holds
// one item and whose rows are no list. Byte offsets of its fields:
constexpr size_t kCount = 16, kType = 100, kBlockSize = 108, kTargetsN = 192, kTargetsR = 196,
                 kTargetsCount = 200, kRowsIndex = 208;

std::vector<u8> OneArchetypeFile() {
  Parse(Archetypes("<archetype name='t'><component name='c' type='counter'><list name='targets'>"
                   "<item value='a'/></list></component></archetype>"));
  discwriter::ArchetypeFileWriter writer;
  writer.AddSection({ArchetypeMgr::Find(Id("t"))});
  return writer.Bytes();
}

int Load(const std::vector<u8>& bytes, size_t size) {
  return ArchetypeMgr::LoadFile(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(size), "test.at");
}

TEST_F(ArchetypeTest, BinaryFilesAreCheckedFieldByFieldAndRefusedWhole) {
  const std::vector<u8> good = OneArchetypeFile();
  ASSERT_EQ(good.size(), 224u);
  ArchetypeMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();

  auto patched = [&](size_t at, u32 value, size_t at2 = 0, u32 value2 = 0) {
    std::vector<u8> b = good;
    const be_u32 word = value;
    std::memcpy(b.data() + at, &word, 4);
    const be_u32 word2 = value2;
    if (at2 != 0) std::memcpy(b.data() + at2, &word2, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<u8> bytes;
    size_t size;
  } cases[] = {
      {"17 components", patched(kCount, 17), good.size()},
      {"a type without a schema", patched(kType, Id("nosuchtype")), good.size()},
      {"a block of another size", patched(kBlockSize, 72), good.size()},
      {"a list of another row size", patched(kTargetsR, 8), good.size()},
      {"a count that is not the item count", patched(kTargetsCount, 2), good.size()},
      {"a list past the end", patched(kTargetsN, 1000, kTargetsCount, 1000), good.size()},
      {"a reference to no list", patched(kRowsIndex, 5), good.size()},
      {"a table over a list too small for its rows", patched(kRowsIndex, 0), good.size()},
      {"cut short", good, good.size() - 1},
      {"a section count past the end", patched(4, 2), good.size()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Load(c.bytes, c.size), -1) << c.what;
    EXPECT_EQ(ArchetypeMgr::Find(Id("t")), nullptr) << c.what;
  }
  EXPECT_EQ(ArchetypeMgr::mpMgr->mnSharedLists, 0);

  ASSERT_EQ(Load(good, good.size()), 1);
  const CounterParams* p = Params(ArchetypeMgr::Find(Id("t")), "c");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->targets->Word(0), Id("a"));
  EXPECT_EQ(p->rows.get(), nullptr);
}

TEST_F(ArchetypeTest, TheDatabaseLoaderReadsBothForms) {
  const std::vector<u8> binary = OneArchetypeFile();
  ArchetypeMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();

  auto hand = [](const std::vector<u8>& bytes) {
    DBFileQEntry entry{};
    entry.buffer = ArenaCopy(bytes);  // the loader frees it
    entry.size = static_cast<u32>(bytes.size());
    std::strcpy(entry.name, "global/scripts/archetyp.at");
    Dataset_ExtensionCB_at(&entry, ".at", nullptr);
  };
  hand(binary);
  EXPECT_NE(ArchetypeMgr::Find(Id("t")), nullptr);
  const std::string text = Archetypes("<archetype name='fromtext'/>");
  hand(std::vector<u8>(text.begin(), text.end()));
  EXPECT_NE(ArchetypeMgr::Find(Id("fromtext")), nullptr);

  // A text that yields no archetype is a file that does not load, and the
  // log names it: the city would otherwise run with none of its objects.
  const std::string empties[] = {
      Archetypes(""),
      text.substr(0, 16),
      "not an archetype file at all\n",
  };
  for (const std::string& empty : empties) {
    testing::internal::CaptureStderr();
    hand(std::vector<u8>(empty.begin(), empty.end()));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Dataset: the archetype file global/scripts/archetyp.at does not load; it is refused"),
              std::string::npos)
        << empty << "\n" << log;
  }
}

}  // namespace
