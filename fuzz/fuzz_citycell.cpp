// A city over one cell record from the input, as the city reads it: the
// record lies in the city's cell file on a disc folder and is read by the
// stream threads; the city manager starts in it, walks about (positions from
// the input), holds and lets go of the cells it names, and makes and releases
// the grid instances its views and extra objects list (a grid of the size
// the input gives, whose instances have no records); then it shuts down.
//
// Input: u16 number of grid instances (at most 1024), u8 seed of the walk,
// then the record.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cdvd.h"
#include "core/contentmgr.h"
#include "core/file.h"
#include "core/sifstreamer_ee_stream.h"
#include "core/snipheap.h"
#include "host/dvd.h"
#include "stream/citygrid.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/streammgr.h"
#include "tools/discwriter/discfolder.h"
#include "tools/discwriter/streamfilewriter.h"

namespace {

constexpr u32 kCellId = 0xCE11;
constexpr char kCity[] = "cities/fuzz/fuzz";
const StreamMgr::DataTypeInfo kDataInfo[STREAM_NUM_DATA_TYPES] = {
    {400, 36}, {400, 40}, {200, 104}, {55, 36}, {150, 40}, {50, 36}, {200, 64}, {50, 36},
};

const std::string& Root() {
  static const std::string root =
      (std::filesystem::temp_directory_path() / ("brisvane_fuzz_citycell_" + std::to_string(getpid()))).string();
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > 0x10000) return 0;
  const u32 numInstances = (static_cast<u32>(data[0]) << 8 | data[1]) % 1025;
  const u8 seed = data[2];
  discwriter::StreamFileWriter cells(STREAM_TYPE_CELL);
  cells.Add(kCellId, data + 3, static_cast<u32>(size - 3));
  const std::string file = discwriter::StreamTypeFileName(kCity, STREAM_TYPE_CELL);
  if (!discwriter::WriteDiscFile(Root(), file, cells.Bytes())) return 0;

  Mem_InitCoreHeaps();
  CityMgrPub_InstallContainerHooks();
  if (!host::DVDSetDiscRoot(Root().c_str())) return 0;
  ContentMgr::Create();
  CFile::Create();
  CDVD_Create(1, 1);
  StreamMgr::Create(4096, 512, kDataInfo);
  StreamMgr::AddStreamFile(STREAM_TYPE_CELL, file.substr(0, file.size() - 4).c_str(), 100);
  for (int i = 0; i < 20 && !StreamMgr::isReady(); ++i) {
    StreamMgr::Update(1.0f / 60.0f);
    StreamMgr::WaitForReads(5.0);
  }

  const u32 gridBytes = static_cast<u32>(sizeof(GridDefinition) + numInstances * sizeof(CityGridInstance));
  auto* grid = static_cast<GridDefinition*>(_Mem_Alloc(gridBytes));
  std::memset(static_cast<void*>(grid), 0, gridBytes);
  grid->numInstances = numInstances;
  auto* instances = reinterpret_cast<CityGridInstance*>(grid + 1);
  grid->instances.set(instances);
  for (u32 i = 0; i < numInstances; ++i) instances[i].instanceId = 0x1000 + i;

  auto* pub = new CityMgrPub(grid);
  CityMgr* mgr = pub->GetCityMgr();
  mgr->SetStartCellID(kCellId);
  for (int frame = 0; frame < 24; ++frame) {
    // Around the origin, where a record's planes most often are; the seed
    // picks the steps and the direction.
    const float step = static_cast<float>((seed >> (frame % 8)) & 7) - 3.5f;
    const V_t at{step * static_cast<float>(frame), 0, static_cast<float>(seed % 16) - 8};
    const V_t forward{(seed & 1) ? 1.0f : -1.0f, 0, (seed & 2) ? 0.5f : -0.5f};
    StreamMgr::Update(1.0f / 60.0f);
    mgr->Update(1.0f / 60.0f, at, forward);
    mgr->RenderCell();
    StreamMgr::WaitForReads(5.0);
  }
  mgr->Destroy();
  for (int frame = 0; frame < 100 && !mgr->isDead(); ++frame) {
    StreamMgr::Update(1.0f / 60.0f);
    mgr->Update(1.0f / 60.0f, mgr->GetCityPos(), mgr->GetCityFwd());
    StreamMgr::WaitForReads(5.0);
  }
  delete pub;
  Mem_Free(grid);
  StreamMgr::Destroy();
  streamShutdown();
  CDVD_nOpen = -1;
  CFile::Destroy();
  ContentMgr::Destroy();
  return 0;
}
