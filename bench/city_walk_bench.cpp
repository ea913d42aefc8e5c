// The city's main-thread cost while cells stream: a 3 x 3 city of 60 m cells,
// each with 120 objects whose records carry 4 KB, walked at 12 m/s (a run)
// along the first row, up the last column and back along the last row, with
// the disc throttled to 8 MB/s and the real stream and reader threads. Each
// frame is paced to 60 Hz; the time the main thread spends in the frame's
// streaming work (the stream manager's, the city's and the containers'
// updates and the city's drawing walk) is measured, and its median, 99th
// percentile and worst are printed. The goal: a 99th percentile under
// 16.7 ms.
//
//   city_walk_bench [--rate BYTES_PER_SECOND] [--speed METRES_PER_SECOND]
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/cdvd.h"
#include "core/contentmgr.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "core/file.h"
#include "core/sifstreamer_ee_stream.h"
#include "core/snipheap.h"
#include "entity/archetypes.h"
#include "entity/componentcontainermgr.h"
#include "entity/componentfactory.h"
#include "host/dvd.h"
#include "script/dscriptmgr.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/datasetfixups.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"
#include "tools/citybuilder/citybuilder.h"
#include "tools/discwriter/duplicateddatawriter.h"
#include "tools/discwriter/streamfilewriter.h"

namespace {

using Clock = std::chrono::steady_clock;

// The grid is 3 x 3 because the waypoints in main name the cells 0 to 2 by hand; a smaller grid
// would send the walk outside the city, and a larger one would leave its far cells unvisited.
constexpr int kColumns = 3;
constexpr int kRows = 3;
constexpr float kCellSize = 60;
constexpr int kPerCell = 120;
// With 120 objects a cell this makes 480 KB of records in each cell, about 0.06 s of reading at
// the default 8 MB/s.
constexpr u32 kRecordBytes = 4096;
constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr double kGoalMs = 16.7;

const StreamMgr::DataTypeInfo kDataInfo[STREAM_NUM_DATA_TYPES] = {
    {4000, 36}, {4000, 40}, {2000, 104}, {550, 36}, {150, 40}, {50, 36}, {2000, 64}, {50, 36},
};

std::string CityText() {
  std::ostringstream text;
  text << "city cities/bench/bench\ngrid " << kColumns << ' ' << kRows << ' ' << kCellSize << '\n';
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      text << "cell " << c << ' ' << r << " create 15 release 20\n";
      for (int i = 0; i < kPerCell; ++i) {
        // The objects stand in 12 columns 4.9 m apart and 10 rows 5.8 m apart, starting 1 m inside
        // the cell's corner. The last one, i = 119, has column 11 and row 9 and so lies at 54.9,
        // 53.2 from the corner, still within the 60 m cell. Changing kPerCell or kCellSize needs
        // these spacings checked again.
        text << "instance o_" << c << '_' << r << '_' << i << ' ' << c * kCellSize + 1 + (i % 12) * 4.9f << " 0 "
             << r * kCellSize + 1 + (i / 12) * 5.8f << " archetype lamp size " << kRecordBytes << '\n';
      }
    }
  }
  return text.str();
}

V_t Centre(int c, int r) { return V_t{(c + 0.5f) * kCellSize, 0, (r + 0.5f) * kCellSize}; }

int sBadStreaming = 0;
// Adds the state itself, so a call with state 0 leaves the total as it was.
void OnBadStreaming(int state, void*) { sBadStreaming += state; }

// Takes its own copy to sort, so the caller's times keep the order of the walk. The index is p
// times the count, rounded down and held to the last element: of 10 values, 0.5 picks index 5, and
// 1.0 gives 10, held to 9, the largest.
double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  u32 rate = 8u << 20;
  float speed = 12;
  // Options are read in pairs, so an option at the end without its value is ignored, and an
  // unknown one is skipped together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rate") == 0) rate = static_cast<u32>(std::strtoul(argv[i + 1], nullptr, 10));
    if (std::strcmp(argv[i], "--speed") == 0) speed = std::strtof(argv[i + 1], nullptr);
  }

  citybuilder::CityDesc city;
  std::string error;
  if (!citybuilder::ParseCity(CityText(), &city, &error)) {
    std::fprintf(stderr, "city: %s\n", error.c_str());
    return 1;
  }
  // The process number keeps two runs at the same time out of each other's folder.
  const std::string root =
      (std::filesystem::temp_directory_path() / ("brisvane_city_bench_" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(root);
  const citybuilder::CityFiles files = citybuilder::BuildCity(city);
  if (!citybuilder::WriteCity(city, root, &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }

  Mem_InitCoreHeaps();
  RomInstanceStr_InstallInstanceSource();
  CityMgrPub_InstallContainerHooks();
  Stream_InstallDatasetFixers();
  if (!host::DVDSetDiscRoot(root.c_str())) return 1;
  ContentMgr::Create();
  CFile::Create();
  CDVD_Create(1, 1);
  StreamMgr::Create(8192, 6144, kDataInfo);
  DScriptMgr::Create();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  // The archetype that each instance in CityText names; it lists no components. The length passed
  // below leaves out the closing zero.
  static const char kArchetypes[] = "<archetypes><archetype name=\"lamp\"/></archetypes>";
  ArchetypeMgr::ParseFile(kArchetypes, static_cast<int>(sizeof kArchetypes - 1), "bench.at");

  for (int type = 0; type < STREAM_NUM_DATA_TYPES; ++type) {
    const std::string file = discwriter::StreamTypeFileName(city.path, type);
    // A data type for which the builder made no file is passed over. The last four characters of
    // the name are cut off before it is registered.
    if (files.count(file) != 0) StreamMgr::AddStreamFile(static_cast<u32>(type), file.substr(0, file.size() - 4).c_str(), 100);
  }
  const std::string moves = discwriter::DuplicatedDataFileName(city.path);
  StreamMgr::AddStreamFile(StreamMgr::kKindDuplicatedData, moves.substr(0, moves.size() - 4).c_str(), 0);
  // The disc is not throttled yet, and waiting for the reads after each update keeps the number of
  // turns small. The bound of 1000 ends the loop even if the manager does not become ready.
  for (int i = 0; i < 1000 && !StreamMgr::isReady(); ++i) {
    StreamMgr::Update(static_cast<float>(kFrameSeconds));
    StreamMgr::WaitForReads();
  }

  const std::vector<u8>& image = files.at(citybuilder::CityDatasetPath(city));
  void* copy = _Mem_Alloc(static_cast<u32>(image.size()));
  std::memcpy(copy, image.data(), image.size());
  Dataset* dataset = Dataset_New();
  if (Dataset_NewROM(dataset, copy, static_cast<u32>(image.size()), "bench.ddf") != 1) return 1;
  Dataset_Fixup(dataset, nullptr);
  auto* grid = static_cast<GridDefinition*>(Dataset_Find(dataset, DATASET_CITYGRID, citybuilder::CityGridKey(city)));
  auto* pub = new CityMgrPub(grid);
  CityMgr* mgr = pub->GetCityMgr();
  mgr->SetBadStreamingCB(OnBadStreaming, nullptr);

  // The same four steps serve the start, the walk, the catching up and the shutdown, but only the
  // walk records their time.
  auto frame = [&](const V_t& at, const V_t& forward) {
    StreamMgr::Update(static_cast<float>(kFrameSeconds));
    mgr->Update(static_cast<float>(kFrameSeconds), at, forward);
    ComponentContainerMgr::Update(static_cast<float>(kFrameSeconds));
    mgr->RenderCell();
  };
  // The start, read as fast as the disc goes.
  mgr->SetStartCellID(city.Cell(0, 0).id);
  for (int i = 0; i < 2000 && !(mgr->GetCurrentCell() != nullptr && mgr->isIdle() && mgr->IsCityLoaded()); ++i) {
    frame(Centre(0, 0), V_t{1, 0, 0});
    StreamMgr::WaitForReads();
  }

  // Set only now, so that loading the first cell does not count against the slow disc; the walk
  // and the catching up both run under it.
  host::DVDSetThrottle(rate);
  const V_t waypoints[] = {Centre(0, 0), Centre(2, 0), Centre(2, 2), Centre(0, 2)};
  std::vector<double> ms;
  auto next = Clock::now();
  for (size_t w = 0; w + 1 < sizeof waypoints / sizeof waypoints[0]; ++w) {
    const V_t a = waypoints[w];
    const V_t b = waypoints[w + 1];
    // Each leg runs along one axis, so one of the two differences is zero and the sum is the true
    // length. A diagonal leg would come out too long, and forward would no longer be a unit
    // vector.
    const float length = std::abs(b.x - a.x) + std::abs(b.z - a.z);
    const V_t forward{(b.x - a.x) / length, 0, (b.z - a.z) / length};
    // A leg of 120 m at 12 m/s moves 0.2 m a frame, so it takes about 600 steps. Both ends are
    // included, so a corner gets two frames, one for each direction.
    const int steps = static_cast<int>(length / (speed * kFrameSeconds));
    for (int s = 0; s <= steps; ++s) {
      const float t = static_cast<float>(s) / static_cast<float>(steps);
      const auto start = Clock::now();
      frame(V_t{a.x + (b.x - a.x) * t, 0, a.z + (b.z - a.z) * t}, forward);
      ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      // The deadline moves on from the last deadline, not from the present time, so a late frame
      // shortens the sleeps after it and the walk keeps its 60 Hz on average.
      next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(kFrameSeconds));
      std::this_thread::sleep_until(next);
    }
  }
  // Until the city has caught up.
  int catchUp = 0;
  // These frames stay out of the percentiles. A printed count of 3000 means that the limit was
  // reached.
  while (!(mgr->isIdle() && mgr->IsCityLoaded()) && catchUp < 3000) {
    frame(Centre(0, 2), V_t{-1, 0, 0});
    ++catchUp;
    std::this_thread::sleep_for(std::chrono::duration<double>(kFrameSeconds));
  }

  const double p99 = Percentile(ms, 0.99);
  std::printf("city walk: %zu frames at %.0f m/s, disc %.1f MB/s, %d x %d cells of %d objects (%u-byte records)\n",
              ms.size(), static_cast<double>(speed), rate / 1048576.0, kColumns, kRows, kPerCell, kRecordBytes);
  std::printf("main-thread streaming work per frame: median %.3f ms, p99 %.3f ms, max %.3f ms (goal: p99 under %.1f ms: %s)\n",
              Percentile(ms, 0.5), p99, Percentile(ms, 1.0), kGoalMs, p99 < kGoalMs ? "met" : "NOT met");
  std::printf("bad streaming reported %d times; %d frames to catch up after the walk\n", sBadStreaming, catchUp);

  host::DVDSetThrottle(0);
  mgr->Destroy();
  // Destroying the city takes further frames, so they run on until it reports itself dead, and
  // only then is its owner deleted.
  for (int i = 0; i < 3000 && !mgr->isDead(); ++i) frame(Centre(0, 2), V_t{-1, 0, 0});
  delete pub;
  // The managers go in the reverse order of their creation. The dataset outlives the city, whose
  // grid was looked up in it.
  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  DScriptMgr::Destroy();
  Dataset_Delete(dataset);
  StreamMgr::Destroy();
  streamShutdown();
  std::filesystem::remove_all(root);
  return 0;
}
