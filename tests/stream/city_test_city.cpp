/*
 * Builds a small city on a fixture disc and plays frames over it for the city tests. SetUp creates
 * the managers, then Build parses a text into `city` and hands the built files to BuildFiles,
 * which mounts them, registers the stream files, loads the grid and creates the city manager.
 * Frame, Settle and ShutDown need that manager, so they come after a Build. The counting helpers
 * compare the description in `city` with the objects held by the loaded grid. TearDown takes all
 * of it apart and clears the pointers, so a test may run TearDown and SetUp again in its own body.
 */
#include "tests/stream/city_test_city.h"

#include <cmath>
#include <cstring>
#include <sstream>

#include "core/cdvd.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "core/sifstreamer_ee_stream.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "host/dvd.h"
#include "entity/component.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "script/dscriptmgr.h"
#include "stream/celliteratorlist.h"
#include "stream/citygrid.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/datasetfixups.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"
#include "tests/core/disc_fixture.h"
#include "tests/stream/drawncomponent.h"
#include "tools/discwriter/duplicateddatawriter.h"
#include "tools/discwriter/streamfilewriter.h"

namespace citytest {

namespace {

constexpr char kArchetypes[] =
    "<archetypes><archetype name=\"lamp\"><component name=\"light\" type=\"drawn\"/></archetype></archetypes>";

}  // namespace

// Writes the builder's text format, with the same budget for creating and releasing and with row 0
// marked outdoor. Lamp 0 of cell (1, 0) stands at x = 100 + 50 + 30 = 180, z = 50. With perCell 0
// the inner loop does not run, so nothing is divided by zero.
std::string GridCityText(int columns, int rows, int perCell, int budget) {
  std::ostringstream text;
  text << "city cities/grid/grid\ngrid " << columns << ' ' << rows << " 100\n";
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      text << "cell " << c << ' ' << r << " create " << budget << " release " << budget << (r == 0 ? " outdoor" : "")
           << '\n';
      for (int i = 0; i < perCell; ++i) {
        // On a ring around the centre, so every view lists some.
        const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(perCell);
        text << "instance lamp_" << c << '_' << r << '_' << i << ' ' << c * 100 + 50 + 30 * std::cos(angle) << " 0 "
             << r * 100 + 50 + 30 * std::sin(angle) << " archetype lamp\n";
      }
    }
  }
  return text.str();
}

void CityTest::SetUp() {
  Mem_InitCoreHeaps();
  RomInstanceStr_InstallInstanceSource();
  CityMgrPub_InstallContainerHooks();
  Stream_InstallDatasetFixers();
  disc.emplace();
  DScriptMgr::Create();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  // The size leaves out the terminating zero of the string. A failure here makes gtest skip the
  // test body, but TearDown still runs.
  ASSERT_GT(ArchetypeMgr::ParseFile(kArchetypes, static_cast<int>(sizeof kArchetypes - 1), "city.at"), 0);
  // The count is static and would otherwise carry over from the test before.
  CellIteratorList::m_gnNotCreatedCells = 0;
}

void CityTest::TearDown() {
  // The city manager was obtained from `pub` and is not deleted by itself. `pub` goes before the
  // data set, because it was built on the grid inside it; the managers then go in the reverse
  // order of their creation.
  delete pub;
  pub = nullptr;
  mgr = nullptr;
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  DScriptMgr::Destroy();
  if (dataset != nullptr) Dataset_Delete(dataset);
  dataset = nullptr;
  if (threaded) {
    StreamMgr::Destroy();
    streamShutdown();
    CDVD_nOpen = -1;  // the next test starts the stream layer anew
    host::DVDSetThrottle(0);
  }
  disc.reset();
}

void CityTest::Pump() {
  if (threaded) {
    StreamMgr::Update(1.0f / 60.0f);
  } else {
    disc->Frame();
  }
}

void CityTest::Build(const std::string& text) {
  std::string error;
  ASSERT_TRUE(citybuilder::ParseCity(text, &city, &error)) << error;
  BuildFiles(citybuilder::BuildCity(city));
}

// Needs `city` parsed already, since the file names and the grid's key come from it.
void CityTest::BuildFiles(const citybuilder::CityFiles& files) {
  for (const auto& [path, bytes] : files) disc->Write(path, bytes);
  disc->Mount();
  if (threaded) CDVD_Create(1, 1);
  for (int type = 0; type < STREAM_NUM_DATA_TYPES; ++type) {
    const std::string file = discwriter::StreamTypeFileName(city.path, type);
    // A type without a file is not registered, so a test can leave a file out.
    if (files.count(file) == 0) continue;
    const std::string name = file.substr(0, file.size() - 4);  // the manager adds ".wii"
    StreamMgr::AddStreamFile(static_cast<u32>(type), name.c_str(), 100);
  }
  const std::string moves = discwriter::DuplicatedDataFileName(city.path);
  if (files.count(moves) != 0) {
    StreamMgr::AddStreamFile(StreamMgr::kKindDuplicatedData, moves.substr(0, moves.size() - 4).c_str(), 0);
  }
  // Nothing else drives the reads here, so each try has to pump the stream manager itself.
  ASSERT_TRUE(WaitUntil([this] {
    Pump();
    return StreamMgr::isReady() != 0;
  }));

  const std::vector<u8>& image = files.at(citybuilder::CityDatasetPath(city));
  // Build passes a temporary, which is gone once this call returns, while `grid` points into the
  // data set for the rest of the test; hence the copy.
  void* copy = _Mem_Alloc(static_cast<u32>(image.size()));
  ASSERT_NE(copy, nullptr);
  std::memcpy(copy, image.data(), image.size());
  dataset = Dataset_New();
  ASSERT_EQ(Dataset_NewROM(dataset, copy, static_cast<u32>(image.size()), "city.ddf"), 1);
  Dataset_Fixup(dataset, nullptr);
  grid = static_cast<GridDefinition*>(Dataset_Find(dataset, DATASET_CITYGRID, citybuilder::CityGridKey(city)));
  ASSERT_NE(grid, nullptr);
  pub = new CityMgrPub(grid);
  mgr = pub->GetCityMgr();
}

void CityTest::Frame(const V_t& position, const V_t& forward) {
  Pump();
  mgr->Update(1.0f / 60.0f, position, forward);
  ComponentContainerMgr::Update(1.0f / 60.0f);
  mgr->RenderCell();
}

bool CityTest::Settle(const V_t& position, int max) {
  for (int i = 0; i < max; ++i) {
    Frame(position);
    // Waiting for the threads' reads keeps the number of frames needed from depending on how fast
    // they run.
    if (threaded) StreamMgr::WaitForReads();
    // A manager that is idle before it has found a current cell does not count as settled.
    if (mgr->GetCurrentCell() != nullptr && mgr->isIdle() && mgr->IsCityLoaded() && StreamMgr::isIdle()) return true;
  }
  return false;
}

bool CityTest::ShutDown(int max) {
  // Destroy only begins the shutdown; the frames carry it out, at the last camera place so that no
  // move is added.
  mgr->Destroy();
  for (int i = 0; i < max && !mgr->isDead(); ++i) Frame(mgr->GetCityPos(), mgr->GetCityFwd());
  return mgr->isDead() != 0;
}

V_t CityTest::Centre(int column, int row) const {
  return V_t{(static_cast<float>(column) + 0.5f) * city.cellSize, 0, (static_cast<float>(row) + 0.5f) * city.cellSize};
}

int CityTest::ObjectsOfCell(int column, int row) const {
  int count = 0;
  for (const citybuilder::InstanceDesc& inst : city.Cell(column, row).instances) {
    // The description gives the id and the grid gives the object; an id the grid does not know
    // counts as no object.
    const CityGridInstance* instance = GridDefinition_FindInstanceIndex(grid, inst.id);
    count += instance != nullptr && instance->object ? 1 : 0;
  }
  return count;
}

int CityTest::ObjectsInCity() const {
  int count = 0;
  // Goes over the grid and not over cells, so an instance shared by several cells counts once.
  for (u32 i = 0; i < grid->numInstances; ++i) count += GridDefinition_Instance(grid, i)->object ? 1 : 0;
  return count;
}

}  // namespace citytest
