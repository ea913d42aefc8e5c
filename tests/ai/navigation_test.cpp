// The AI map without bodies: sector and portal queries on written cells, the
// checks a cell read from the disc must pass, the cell manager's requests,
// portal states and persistence, the portal path search, and the map
// control component that switches portals by message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "ai/aimapctrlcomponent.h"
#include "ai/maparea.h"
#include "ai/mapcellmgr.h"
#include "ai/mrapath.h"
#include "core/snipheap.h"
#include "tests/ai/aimap_fixture.h"
#include "tools/citybuilder/cityaimap.h"
#include "tools/citybuilder/citytext.h"

namespace aimaptest {
namespace {

using discwriter::AiMapBox;
using discwriter::AiMapDesc;

// A corridor along x, 10 wide: three boxes in cell A (x 0..30), three in
// cell B (x 30..60), a raised box in B north of the corridor reached by a
// jump link, and a door on the portal at x 20.
AiMapDesc Corridor() {
  AiMapDesc d;
  d.cells = {Cell(kCellA, 0, 0, 30, 20, {kCellB}), Cell(kCellB, 30, 0, 60, 20, {kCellA})};
  for (f32 x = 0; x < 60; x += 10) d.boxes.push_back({x, 0, x + 10, 10, 0});
  d.boxes.push_back({40, 12, 50, 20, 3});
  d.jumps.push_back({{42, 0, 10}, {48, 0, 10}, {42, 3, 12}, {48, 3, 12}});
  d.doors.push_back({0xD00Du, 20, 5, false});
  return d;
}

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    mSource.Build(Corridor());
    mSource.Install();
    mStore.Install();
    MapCellMgr::Create();
    MapCellMgr::SetStartCellID(kCellA);
    MapCellMgr::Update(0);  // A set up and current: B asked for
    MapCellMgr::Update(0);  // B set up
  }
  void TearDown() override {
    MapCellMgr::Destroy();
    MapSource::Uninstall();
    MissionStore::Uninstall();
  }

  static u32 At(f32 x, f32 y, f32 z) {
    const V_t p{x, y, z};
    return MapArea_SectorFind(&p);
  }
  // The portal of a sector's slot.
  static const MapAreaPortalNew* SlotPortal(u32 sector, int slot) {
    const MapAreaData* area = nullptr;
    const MapAreaSectorNew* s = MapArea_GetSector(sector, &area);
    return MapArea_Portal(area, MapSector_PortalIndices(s)[slot].get());
  }

  MapSource mSource;
  MissionStore mStore;
};

TEST_F(NavigationTest, PointsFindTheirSectorsAndSectorsTheirNeighbours) {
  ASSERT_EQ(MapCellMgr::mpInstance->GetCellCount(), 2);
  EXPECT_EQ(At(5, 0, 5), kCellA | 0);
  EXPECT_EQ(At(10, 0, 5), kCellA | 0) << "on a shared side: the lower index";
  EXPECT_EQ(At(35, 0, 5), kCellB | 0);
  EXPECT_EQ(At(5, -0.9f, 5), kCellA | 0) << "up to a unit below the floor";
  EXPECT_EQ(At(5, 0, 10.3f), kCellA | 0) << "within 0.5 of its side";
  EXPECT_EQ(At(5, 0, 11), kMapAreaNoSector);
  EXPECT_EQ(At(80, 0, 5), kMapAreaNoSector) << "no cell holds it";
  EXPECT_EQ(At(45, 3, 15), kCellB | 3) << "the raised box";

  Plane ground{{9, 9, 9}, 9};
  ASSERT_EQ(MapArea_GetGndPlane(&ground, kCellA | 1), 1);
  EXPECT_EQ(ground.n.y, 1.0f);
  EXPECT_EQ(ground.d, 0.0f);
  const u32 jump = kCellB | 4;  // written after the boxes
  ASSERT_EQ(MapArea_GetSector(jump)->kind, kMapSectorJumpLink);
  EXPECT_EQ(MapArea_GetGndPlane(&ground, jump), 0);
  EXPECT_EQ(ground.d, 0.0f) << "left as it was";

  const V_t inNext{15, 0, 5}, twoAway{25, 0, 5}, acrossCells{35, 0, 5};
  EXPECT_EQ(MapArea_Clear2Position(kCellA | 0, &inNext), 1);
  EXPECT_EQ(MapArea_Clear2Position(kCellA | 0, &twoAway), 0);
  EXPECT_EQ(MapArea_Clear2Position(kCellA | 2, &acrossCells), 1);

  u32 id = 0;
  const V_t outside{5, 0, 14};
  EXPECT_EQ(MapArea_SectorCloseBy(&outside, &id), 0);
  EXPECT_EQ(id, kCellA | 0) << "the nearest centre";
  const V_t from{5, 0, 5}, to{5, 0, 15};
  EXPECT_NEAR(MapArea_PositionOnSectorSide(kCellA | 0, &from, &to), 0.45f, 1e-5f) << "0.5 short of z 10";
  Ray ray{{5, 1, 15}, {0, 0, -1}, 10};
  float fraction = 0;
  EXPECT_EQ(MapArea_SectorCloseBy(&ray, &id, &fraction), 2) << "from outside: it meets a side";
  EXPECT_EQ(id, kCellA | 0);
  EXPECT_FLOAT_EQ(fraction, 0.5f);
  ray.origin = {15, 1, 5};
  EXPECT_EQ(MapArea_SectorCloseBy(&ray, &id, &fraction), 1);
  EXPECT_EQ(id, kCellA | 1);
}

// Where a body crosses a portal: half a unit in from the ends (half the
// length on a portal up to a unit long), midway between the projections of
// where it comes from and where it goes.
TEST_F(NavigationTest, SmoothPathCrossesPortalsInsideTheirMargins) {
  struct Case {
    f32 length, fromX, toX, want;
  } cases[] = {
      {0.6f, 0.3f, -2.0f, 0.3f},  // to beyond the first end: the margin, whatever from is
      {4.0f, 9.0f, -2.0f, 0.5f},
      {4.0f, 1.0f, 9.0f, 3.5f},   // to beyond the second end
      {4.0f, 1.0f, 3.0f, 2.0f},   // midway
      {4.0f, 3.9f, 3.9f, 3.5f},   // midway clamped to the margin
      {4.0f, -1.0f, 2.0f, 0.5f},  // from beyond the first end
  };
  for (const Case& c : cases) {
    MapAreaPortalNew portal{};
    portal.b[0] = c.length;
    const V_t from{c.fromX, 0, -3}, to{c.toX, 0, 3};
    V_t out{};
    MapArea_SmoothPath(&out, &portal, &from, &to);
    EXPECT_NEAR(out.x, c.want, 1e-5f) << c.length << " " << c.fromX << " " << c.toX;
  }
}

// A cell read from the disc is used in place only when everything it says
// about itself holds; one flaw is enough to refuse it.
TEST(AiMapDataTest, ACellWithAFlawIsRefused) {
  Mem_InitCoreHeaps();
  std::vector<std::pair<u32, std::vector<u8>>> cells;
  std::string error;
  AiMapDesc d = Corridor();
  d.cells.pop_back();
  d.boxes.resize(3);
  d.jumps.clear();
  ASSERT_TRUE(discwriter::BuildAiMaps(d, &cells, &error)) << error;
  const std::vector<u8> good = cells[0].second;
  std::string why;
  ASSERT_TRUE(AiMapData_Check(good.data(), static_cast<u32>(good.size()), kCellA, &why)) << why;

  // Offsets of the parts, from the written layout.
  const auto* h = reinterpret_cast<const MapCellHeader*>(good.data());
  const u32 area = h->area.get();
  const auto* a = reinterpret_cast<const MapAreaData*>(good.data() + area);
  const u32 offsets = area + a->offsetTable.get();
  const u32 block = area + a->sectorBlock.get();
  const u32 sector0 = block + host::ReadBig<u32>(good.data() + offsets);
  const auto* s0 = reinterpret_cast<const MapAreaSectorNew*>(good.data() + sector0);
  const u32 portals0 = sector0 + s0->portalIndices.get();
  const u32 neighbours0 = sector0 + s0->neighbours.get();
  const u32 controls = area + a->controls.get();
  ASSERT_GT(a->controlCount.get(), 0u);

  struct Case {
    const char* what;
    void (*spoil)(std::vector<u8>& b, u32 at);
    u32 at;
    u32 size;  // 0: all of it
  } cases[] = {
      {"shorter than a header", [](std::vector<u8>&, u32) {}, 0, 63},
      {"cut short", [](std::vector<u8>&, u32) {}, 0, static_cast<u32>(good.size() - 4)},
      {"another cell's id", [](std::vector<u8>& b, u32) { host::WriteBig<u32>(b.data(), kCellB); }, 0, 0},
      {"an id with low bits", [](std::vector<u8>& b, u32) { host::WriteBig<u32>(b.data(), kCellA | 1); }, 0, 0},
      {"a huge neighbour count", [](std::vector<u8>& b, u32) { host::WriteBig<u32>(b.data() + 28, 0x40000000u); }, 0, 0},
      {"a sector outside the block", [](std::vector<u8>& b, u32 at) { host::WriteBig<u32>(b.data() + at, 0x7FFFFFF0u); },
       offsets, 0},
      {"a portal index past the portals", [](std::vector<u8>& b, u32 at) { host::WriteBig<u16>(b.data() + at, 99); },
       portals0, 0},
      {"a neighbour past the sectors",
       [](std::vector<u8>& b, u32 at) { host::WriteBig<u32>(b.data() + at, kCellA | 50); }, neighbours0, 0},
      {"a control past the portals", [](std::vector<u8>& b, u32 at) { host::WriteBig<u32>(b.data() + at + 4, 77); },
       controls, 0},
      {"more sectors than the table holds",
       [](std::vector<u8>& b, u32 at) { host::WriteBig<u32>(b.data() + at, 1000); }, area, 0},
      {"a switch table too small", [](std::vector<u8>& b, u32) { host::WriteBig<u32>(b.data() + 48, 8); }, 0, 0},
      {"a plane that is not a number",
       [](std::vector<u8>& b, u32 at) { host::WriteBig<u32>(b.data() + at + 36 + 4, 0x7FC00000u); }, sector0, 0},
      {"a box beyond the world", [](std::vector<u8>& b, u32) { host::WriteBig<f32>(b.data() + 16, 1e30f); }, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<u8> bytes = good;
    c.spoil(bytes, c.at);
    const u32 size = c.size != 0 ? c.size : static_cast<u32>(bytes.size());
    EXPECT_FALSE(AiMapData_Check(bytes.data(), size, kCellA, &why)) << c.what;
  }

  // Sector 1's record four bytes into sector 0's, with sector 0's list
  // offsets zero (as they may stand before relocation): each record alone
  // fits the block, but relocating sector 0 would write sector 1's counts.
  std::vector<u8> overlapping = good;
  std::memset(overlapping.data() + sector0 + 24, 0, 12);
  host::WriteBig<u32>(overlapping.data() + offsets + 4, host::ReadBig<u32>(good.data() + offsets) + 4);
  EXPECT_FALSE(AiMapData_Check(overlapping.data(), static_cast<u32>(overlapping.size()), kCellA, &why));
  EXPECT_NE(why.find("overlaps"), std::string::npos) << why;

  // The check of the sectors' records takes its list from the engine's
  // heap: without memory for it the good cell is refused, not thrown over.
  Mem_InitCoreHeaps();
  Mem_FailAllocation(1);
  EXPECT_FALSE(AiMapData_Check(good.data(), static_cast<u32>(good.size()), kCellA, &why));
  Mem_FailAllocation(0);
  EXPECT_NE(why.find("no memory"), std::string::npos) << why;
  EXPECT_TRUE(AiMapData_Check(good.data(), static_cast<u32>(good.size()), kCellA, &why)) << why;
}

// A cell with only a switch table: count, the records' offset and the list's
// offset in the table's first 72 bytes, then the list and the records where
// the test puts them.
std::vector<u8> SwitchCell(u32 records, u32 list, std::vector<std::pair<u32, u32>> entries, u32 tableSize) {
  std::vector<u8> b(sizeof(MapCellHeader) + tableSize, 0);
  host::WriteBig<u32>(b.data(), kCellC);
  for (int i = 0; i < 3; ++i) host::WriteBig<f32>(b.data() + 16 + i * 4, 10.0f);
  host::WriteBig<u32>(b.data() + 48, tableSize);
  u8* table = b.data() + sizeof(MapCellHeader);
  host::WriteBig<u16>(table + 10, static_cast<u16>(entries.size()));
  host::WriteBig<u32>(table + 56, records);
  host::WriteBig<u32>(table + 68, list);
  for (size_t i = 0; i < entries.size(); ++i) {
    host::WriteBig<u32>(table + list + i * 8, entries[i].first);
    host::WriteBig<u32>(table + list + i * 8 + 4, entries[i].second);
  }
  return b;
}

// Switching a record writes its flag byte: a record over the table's own
// offsets or its list would move where the next switch writes, so such a
// table is refused before anything is switched. A table laid out apart
// switches its records' bits by the persisted states.
TEST_F(NavigationTest, SwitchRecordsOverTheirOwnTableAreRefusedAndOthersSwitch) {
  const u32 lever = 0x1E7E1u;
  struct Case {
    const char* what;
    u32 records, list;
    std::vector<std::pair<u32, u32>> entries;
    bool good;
  } cases[] = {
      {"record 1's flag byte is the records offset's top byte", 0, 72, {{lever, 1}, {lever, 0}}, false},
      {"record 0's flag byte in the list", 72, 72, {{lever, 0}}, false},
      {"records after the list", 88, 72, {{lever, 1}, {lever, 0}}, true},
  };
  for (const Case& c : cases) {
    MapCellMgr::Destroy();
    mSource.Put(kCellC, SwitchCell(c.records, c.list, c.entries, 192));
    MapCellMgr::Create();
    MapCellMgr::SetStartCellID(kCellC);
    testing::internal::CaptureStderr();
    MapCellMgr::Update(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("refused") == std::string::npos, c.good) << c.what << "\n" << log;
    // A door script and a mission start: the records of a good table switch.
    MapCellMgr::DeactivatePortal(lever);
    MapCellMgr::PersistenceUpdate();
    const u8* table = mSource.Image(kCellC).data() + sizeof(MapCellHeader);
    if (c.good) {
      EXPECT_EQ(table[c.records + 4], 0x0E) << c.what;
      EXPECT_EQ(table[c.records + 52 + 4], 0x0E) << c.what;
      MapCellMgr::ActivatePortal(lever);
      MapCellMgr::PersistenceUpdate();
      EXPECT_EQ(table[c.records + 52 + 4], 0x00) << c.what;
    }
    EXPECT_EQ(host::ReadBig<u32>(table + 56), c.records) << c.what << ": the table's own offsets stay";
  }
}

TEST_F(NavigationTest, ABadCellIsRefusedWithItsFileAndTheOthersGoOn) {
  MapCellMgr::Destroy();
  mSource.Image(kCellB).resize(40);
  MapCellMgr::Create();
  MapCellMgr::SetStartCellID(kCellA);
  testing::internal::CaptureStderr();
  MapCellMgr::Update(0);
  MapCellMgr::Update(0);
  MapCellMgr::Update(0);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("00B20000 in test_a.wii is refused"), std::string::npos) << log;
  EXPECT_EQ(log.find("00B20000", log.find("refused") + 1), std::string::npos) << "reported once:\n" << log;
  EXPECT_EQ(At(35, 0, 5), kMapAreaNoSector);
  EXPECT_EQ(At(5, 0, 5), kCellA | 0);
}

// The manager shares 30 steps a frame among the queued requests; a request
// that finished leaves the queue at the next update; a full queue refuses.
TEST_F(NavigationTest, QueuedRequestsShareThirtyStepsAFrame) {
  struct Counter : MapReqBase {
    int budget = 0;
    bool finish = false;
    void Update(int b) override {
      budget = b;
      if (finish) mnStatus |= kStatusDone;
    }
    void Render() override {}
  };
  for (int n : {1, 2, 7, 30}) {
    std::vector<Counter> requests(static_cast<size_t>(n));
    for (Counter& r : requests) ASSERT_EQ(MapCellMgr::AddMapRequest(&r), 1);
    MapCellMgr::Update(0);
    for (const Counter& r : requests) EXPECT_EQ(r.budget, 30 / n) << n;
    if (n == 30) {
      Counter extra;
      EXPECT_EQ(MapCellMgr::AddMapRequest(&extra), 0) << "the queue is full";
      EXPECT_EQ(extra.mbQueued, 0);
    }
    requests[0].finish = true;
    MapCellMgr::Update(0);
    EXPECT_EQ(MapCellMgr::mpInstance->GetRequestCount(), n) << "taken out only at the next update";
    MapCellMgr::Update(0);
    EXPECT_EQ(MapCellMgr::mpInstance->GetRequestCount(), n - 1);
    EXPECT_EQ(requests[0].mbQueued, 0);
  }  // the others leave the queue as they are destroyed
  EXPECT_EQ(MapCellMgr::mpInstance->GetRequestCount(), 0);
}

// Portals switched by control id in every loaded cell, recorded in the
// mission's persistence, and applied again to a cell streamed in later.
TEST_F(NavigationTest, PortalControlsSwitchEveryLoadedPortalAndPersist) {
  const u32 door = 0xD00Du;
  auto doorClosed = [&] { return SlotPortal(kCellA | 1, 1)->closed.get(); };
  ASSERT_EQ(doorClosed(), 0u);
  MapCellMgr::DeactivatePortal(door);
  EXPECT_EQ(doorClosed(), 1u);
  EXPECT_EQ(mStore.Value(door), 0);
  // Streamed in again: the record keeps it closed.
  MapCellMgr::SetStartCellID(kCellA);
  MapCellMgr::Update(0);
  EXPECT_EQ(doorClosed(), 1u);
  MapCellMgr::ActivatePortal(door);
  EXPECT_EQ(doorClosed(), 0u);
  EXPECT_EQ(mStore.Value(door), 1);

  // One id on portals of two cells: both switch.
  AiMapDesc d = Corridor();
  d.doors = {{0xBEEFu, 30, 5, true}};
  MapCellMgr::Destroy();
  mSource.Build(d);
  MapCellMgr::Create();
  MapCellMgr::SetStartCellID(kCellA);
  MapCellMgr::Update(0);
  MapCellMgr::Update(0);
  auto boundary = [&] { return SlotPortal(kCellA | 2, 1)->closed.get() + SlotPortal(kCellB | 0, 0)->closed.get(); };
  EXPECT_EQ(boundary(), 2u) << "stored closed, no record";
  MapCellMgr::PersistenceUpdate();
  EXPECT_EQ(boundary(), 0u) << "no record opens";
  MapCellMgr::DeactivatePortal(0xBEEFu);
  EXPECT_EQ(boundary(), 2u);
}

// ---- the path search ----

struct Search {
  MRAPath* request = MRAPath::Create();
  MRAPath::AStarPath path[12] = {};
  ~Search() { MRAPath::Destroy(request); }
  // Runs the search to its end with the manager; the result index or -2.
  int Run(u32 from, u32 to, V_t a, V_t b, u8 maximum = 12) {
    request->Setup(path, maximum, from, to, &a, &b);
    EXPECT_EQ(MapCellMgr::AddMapRequest(request), 1);
    for (int i = 0; i < 100 && request->IsDone() == 0; ++i) MapCellMgr::Update(0);
    s8 index = -2;
    return request->GetResult(&index) != 0 ? index : -2;
  }
};

TEST_F(NavigationTest, ThePathSearchChainsPortalsFromStartToGoal) {
  Search s;
  ASSERT_NE(s.request, nullptr);
  // Across both cells: five portals, the goal entry first.
  ASSERT_EQ(s.Run(kCellA | 0, kCellB | 2, {5, 0, 5}, {55, 0, 5}), 5);
  EXPECT_TRUE(s.request->IsComplete());
  EXPECT_EQ(s.path[0].sector, kCellB | 2);
  EXPECT_EQ(s.path[0].slot, MRAPath::kGoalSlot);
  const u32 walked[] = {kCellB | 1, kCellB | 0, kCellA | 2, kCellA | 1, kCellA | 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(s.path[i + 1].sector, walked[i]) << i;

  // The same sector: success without an entry.
  EXPECT_EQ(s.Run(kCellA | 1, kCellA | 1, {12, 0, 5}, {18, 0, 5}), -1);
  // No sector: failure.
  EXPECT_EQ(s.Run(kMapAreaNoSector, kCellA | 1, {12, 0, 5}, {18, 0, 5}), -2);
  // Onto the raised box: through the jump link.
  ASSERT_EQ(s.Run(kCellA | 0, kCellB | 3, {5, 0, 5}, {45, 3, 15}), 6);
  EXPECT_EQ(s.path[1].sector, kCellB | 4);
  EXPECT_EQ(MapArea_GetSector(s.path[1].sector)->kind, kMapSectorJumpLink);
}

TEST_F(NavigationTest, AClosedDoorMakesTheNextSearchFail) {
  {
    Search s;
    MapCellMgr::DeactivatePortal(0xD00Du);
    EXPECT_EQ(s.Run(kCellA | 0, kCellB | 0, {5, 0, 5}, {35, 0, 5}), -2) << "the only way is shut";
    EXPECT_EQ(s.Run(kCellA | 2, kCellB | 0, {25, 0, 5}, {35, 0, 5}), 1) << "past the door";
    MapCellMgr::ActivatePortal(0xD00Du);
    EXPECT_EQ(s.Run(kCellA | 0, kCellB | 0, {5, 0, 5}, {35, 0, 5}), 3);
  }

  // A start sector whose portals are all shut fails at the first pop.
  AiMapDesc d = Corridor();
  d.doors = {{0xD0EEu, 10, 5, true}};  // stored closed, never switched
  MapCellMgr::Destroy();
  mSource.Build(d);
  MapCellMgr::Create();
  MapCellMgr::SetStartCellID(kCellA);
  MapCellMgr::Update(0);
  Search t;
  V_t a{5, 0, 5}, b{25, 0, 5};
  t.request->Setup(t.path, 12, kCellA | 0, kCellA | 2, &a, &b);
  t.request->Update(2);
  EXPECT_EQ(static_cast<int>(t.request->GetState()), static_cast<int>(MRAPath::kFail));
}

TEST_F(NavigationTest, ASearchReroutesRoundAClosedPortal) {
  // A square of four boxes: two ways from the south-west to the north-east.
  AiMapDesc d;
  d.cells = {Cell(kCellC, 0, 0, 20, 20)};
  d.boxes = {{0, 0, 10, 10, 0}, {10, 0, 20, 10, 0}, {0, 10, 10, 20, 0}, {10, 10, 20, 20, 0}};
  d.doors = {{0xE1u, 10, 5, false}};
  mSource.Build(d);
  MapCellMgr::SetStartCellID(kCellC);
  MapCellMgr::Update(0);
  Search s;
  ASSERT_EQ(s.Run(kCellC | 0, kCellC | 3, {2, 0, 8}, {15, 0, 15}), 2);
  MapCellMgr::DeactivatePortal(0xE1u);
  ASSERT_EQ(s.Run(kCellC | 0, kCellC | 3, {2, 0, 8}, {15, 0, 15}), 2);
  EXPECT_EQ(s.path[1].sector, kCellC | 2) << "round by the north";
  EXPECT_EQ(s.path[2].sector, kCellC | 0);
}

// Costs through the point where the straight line crosses a portal, or
// through the end with the smaller detour.
TEST(PathCostTest, CostsGoThroughTheCrossingOrTheNearerEnd) {
  MapAreaPortalNew portal{};
  portal.a[0] = 0, portal.a[2] = 0;
  portal.b[0] = 0, portal.b[2] = 4;
  float ca = 0, cb = 0;
  V_t a{-3, 5, 1}, b{3, -2, 1};
  EXPECT_EQ(MRAPath::CalculateCost(&a, &b, &portal, &ca, &cb), static_cast<int>(0.25f * 65535));
  EXPECT_FLOAT_EQ(ca + cb, 6.0f) << "the straight distance, height left out";
  EXPECT_FLOAT_EQ(ca, 3.0f);
  a = {-3, 0, 6}, b = {3, 0, 6};
  EXPECT_EQ(MRAPath::CalculateCost(&a, &b, &portal, &ca, &cb), 65535) << "the second end is nearer";
  EXPECT_FLOAT_EQ(ca, std::hypot(3.0f, 2.0f));
  a = {-3, 0, -1}, b = {3, 0, -1};
  EXPECT_EQ(MRAPath::CalculateCost(&a, &b, &portal, &ca, &cb), 0);
}

// Pop, check, one step per portal of the next sector and one to finish it,
// one per candidate merged, one to close; the start one step.
TEST_F(NavigationTest, EachSearchStepCostsOneUnitOfTheBudget) {
  Search s;
  V_t a{5, 0, 5}, b{25, 0, 5};
  s.request->Setup(s.path, 12, kCellA | 0, kCellA | 2, &a, &b);
  // start 1; pop 1, check 1, expand 2 + 1, merge 1, close 1; pop 1, check 1
  s.request->Update(10);
  EXPECT_EQ(s.request->IsDone(), 0);
  s.request->Update(1);
  EXPECT_NE(s.request->IsDone(), 0);
  s8 index = -2;
  ASSERT_EQ(s.request->GetResult(&index), 1);
  EXPECT_EQ(index, 2);
}

TEST_F(NavigationTest, APathLongerThanItsArrayStopsShortAndIncomplete) {
  Search s;
  ASSERT_EQ(s.Run(kCellA | 0, kCellB | 2, {5, 0, 5}, {55, 0, 5}, 3), 2);
  EXPECT_FALSE(s.request->IsComplete());
  EXPECT_EQ(s.path[2].sector, kCellA | 0) << "the walk starts at the start";
  EXPECT_EQ(s.path[0].sector, kCellA | 2);
}

// Every search between two sectors of the sample city's AI map finds a
// path (nearly all of them whole), and the path chains: each entry's portal leads into the sector
// of the entry after it, the last into the goal, and no sector comes twice
// (a crossing's cost depends on where its parent crossed, so a search that
// reopened closed crossings could build a circle).
TEST_F(NavigationTest, EverySearchOnTheSampleCityFindsAChainedPathWithoutCircles) {
  std::ifstream file(BRISVANE_SAMPLE_CITY);
  std::stringstream text;
  text << file.rdbuf();
  citybuilder::CityDesc city;
  std::string error;
  std::vector<std::pair<u32, std::vector<u8>>> cells;
  ASSERT_TRUE(citybuilder::ParseCity(text.str(), &city, &error)) << error;
  ASSERT_TRUE(citybuilder::BuildCityAiMaps(city, &cells, &error)) << error;
  MapCellMgr::Destroy();
  for (auto& [id, bytes] : cells) mSource.Put(id, bytes);
  const V_t plaza{150, 0, 150};
  MapCellMgr::SetListenerWithoutPlayer(&plaza);
  MapCellMgr::Create();
  MapCellMgr::SetStartCellID(citybuilder::CityAiMapId(city, city.Cell(1, 1)));
  MapCellMgr::Update(0);
  MapCellMgr::Update(0);
  MapCellMgr::SetListenerWithoutPlayer(nullptr);
  ASSERT_EQ(MapCellMgr::mpInstance->GetCellCount(), 9);
  std::vector<u32> sectors;
  for (const auto& [id, bytes] : cells) {
    for (u32 i = 0; MapArea_GetSector(id | i) != nullptr; ++i) {
      if (MapArea_GetSector(id | i)->kind == kMapSectorWalk) sectors.push_back(id | i);
    }
  }
  Search s;
  MRAPath::AStarPath path[127];
  int complete = 0, searches = 0;
  for (u32 from : sectors) {
    for (u32 to : sectors) {
      if (from == to) continue;
      const V_t a = MapSector_Centre(MapArea_GetSector(from)), b = MapSector_Centre(MapArea_GetSector(to));
      s.request->Setup(path, 127, from, to, &a, &b);
      s.request->Update(1 << 30);
      s8 index = -2;
      ASSERT_EQ(s.request->GetResult(&index), 1) << std::hex << from << " to " << to;
      complete += s.request->IsComplete() ? 1 : 0;
      ++searches;
      std::set<u32> seen{to};
      for (int i = index; i >= 1; --i) {
        ASSERT_TRUE(seen.insert(path[i].sector).second) << "a circle: " << std::hex << from << " to " << to;
        const MapAreaSectorNew* sector = MapArea_GetSector(path[i].sector);
        ASSERT_EQ(MapSector_Neighbours(sector)[path[i].slot].get(), path[i - 1].sector) << std::hex << from << " to " << to;
      }
      EXPECT_EQ(path[index].sector, from);
    }
  }
  // The rest stopped with a full closed list: a partial path from the start.
  EXPECT_GE(complete, searches * 95 / 100) << complete << " of " << searches;
}

// ---- the map control component ----

TEST_F(NavigationTest, TheMapControllerSwitchesItsPortalsByMessage) {
  const u32 open = 0x0A11u, shut = 0x0B22u;
  auto* list = static_cast<ComponentListHeader*>(_Mem_Alloc(12));
  list->count = 2u;
  host::WriteBig<u32>(list->Items(), 0xD00Du);
  host::WriteBig<u32>(list->Items() + 4, 0x5EEu);  // in no loaded cell
  AiMapCtrlComponentParams params{};
  params.isActive = 0u;
  params.activatemessage = open;
  params.deactivatemessage = shut;
  params.LinkList.set(list);
  AiMapCtrlComponent c(1, nullptr, &params);
  auto doorClosed = [&] { return SlotPortal(kCellA | 1, 1)->closed.get(); };
  c.Message(open);
  EXPECT_EQ(mStore.mSaves, 0) << "already active: nothing";
  c.Message(shut);
  EXPECT_EQ(doorClosed(), 1u);
  EXPECT_EQ(mStore.Value(0x5EEu), 0) << "a control no cell has: only its record";
  const int saves = mStore.mSaves;
  c.Message(shut);
  EXPECT_EQ(mStore.mSaves, saves) << "a second deactivate does nothing";
  c.Message(open);
  EXPECT_EQ(doorClosed(), 0u);
  c.PersistenceReset();
  EXPECT_EQ(doorClosed(), 1u) << "isActive 0";
  u8 saved[4];
  EXPECT_EQ(c.PersistenceSave(saved), saved + 4);
  EXPECT_EQ(host::ReadBig<u32>(saved), 0u);
  host::WriteBig<u32>(saved, 1);
  c.PersistenceLoad(saved);
  EXPECT_EQ(doorClosed(), 0u);
  // One message for both: only opens.
  params.deactivatemessage = open;
  AiMapCtrlComponent same(2, nullptr, &params);
  same.Message(open);
  EXPECT_EQ(same.mbActive, 1);
  Mem_Free(list);
}

}  // namespace
}  // namespace aimaptest
