// A city dataset from the input, as the game plays a city: the sample city's
// stream files lie on a disc folder (built once from its description, every
// archetype it names drawn by one component), the input is laid over as the
// city's dataset and fixed up by every record owner's fixer; the city manager
// runs over its grid, walks through the city's cells, makes, draws and
// releases the objects its cells list, and shuts down.
//
// Input: the image of the city's dataset (the sample disc's city dataset is
// the seed).
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "character/datasetfixups.h"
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
#include "render/datasetfixups.h"
#include "script/dscriptmgr.h"
#include "stream/citygrid.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"
#include "stream/datasetfixups.h"
#include "stream/rominstance.h"
#include "stream/streammgr.h"
#include "tests/render/quietlayer.h"
#include "tests/stream/drawncomponent.h"
#include "tools/citybuilder/citybuilder.h"
#include "tools/discwriter/discfolder.h"
#include "tools/discwriter/duplicateddatawriter.h"
#include "tools/discwriter/streamfilewriter.h"

namespace {

const StreamMgr::DataTypeInfo kDataInfo[STREAM_NUM_DATA_TYPES] = {
    {400, 36}, {400, 40}, {200, 104}, {55, 36}, {150, 40}, {50, 36}, {200, 64}, {50, 36},
};

// The sample city written once onto a disc folder, without its dataset.
struct SampleCity {
  citybuilder::CityDesc city;
  std::string root;
  std::string archetypes;  // every archetype the city names, drawn
  bool ready = false;
};

const SampleCity& Sample() {
  static SampleCity sample = [] {
    SampleCity s;
    std::ifstream file(BRISVANE_SAMPLE_CITY);
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    if (!citybuilder::ParseCity(text.str(), &s.city, &error)) return s;
    s.city.sourceDir = std::filesystem::path(BRISVANE_SAMPLE_CITY).parent_path().string();
    citybuilder::CityFiles files;
    if (!citybuilder::BuildCity(s.city, &files, &error)) return s;
    s.root = (std::filesystem::temp_directory_path() / ("brisvane_fuzz_citydataset_" + std::to_string(getpid())))
                 .string();
    for (const auto& [path, bytes] : files) {
      if (path != citybuilder::CityDatasetPath(s.city) && !discwriter::WriteDiscFile(s.root, path, bytes)) return s;
    }
    std::set<std::string> names;
    for (const citybuilder::CellDesc& cell : s.city.cells) {
      for (const citybuilder::InstanceDesc& inst : cell.instances) {
        if (!inst.archetype.empty()) names.insert(inst.archetype);
      }
    }
    s.archetypes = "<archetypes>";
    for (const std::string& name : names) {
      s.archetypes += "<archetype name=\"" + name + "\"><component name=\"look\" type=\"drawn\"/></archetype>";
    }
    s.archetypes += "</archetypes>";
    s.ready = true;
    return s;
  }();
  return sample;
}

void RegisterCityFiles(const citybuilder::CityDesc& city) {
  for (int type = 0; type < STREAM_NUM_DATA_TYPES; ++type) {
    const std::string file = discwriter::StreamTypeFileName(city.path, type);
    if (file.empty() || !std::filesystem::exists(Sample().root + "/" + file)) continue;
    StreamMgr::AddStreamFile(static_cast<u32>(type), file.substr(0, file.size() - 4).c_str(), 100);
  }
  const std::string moves = discwriter::DuplicatedDataFileName(city.path);
  StreamMgr::AddStreamFile(StreamMgr::kKindDuplicatedData, moves.substr(0, moves.size() - 4).c_str(), 0);
}

// The grid the city would look up: the first record of the grid array, found
// by its key (a refused record is never found).
GridDefinition* FindGrid(Dataset* dataset) {
  VarArray* grids = Dataset_Type(dataset, DATASET_CITYGRID);
  u32 key = 0;
  if (grids == nullptr || VarArray_Element(grids, 0, &key, nullptr) == nullptr) return nullptr;
  return static_cast<GridDefinition*>(Dataset_Find(dataset, DATASET_CITYGRID, key));
}

void PlayCity(GridDefinition* grid, const citybuilder::CityDesc& city) {
  auto* pub = new CityMgrPub(grid);
  CityMgr* mgr = pub->GetCityMgr();
  auto frame = [mgr](const V_t& at, const V_t& forward) {
    StreamMgr::Update(1.0f / 60.0f);
    mgr->Update(1.0f / 60.0f, at, forward);
    ComponentContainerMgr::Update(1.0f / 60.0f);
    mgr->RenderCell();
    StreamMgr::WaitForReads(5.0);
  };
  // From the middle of the city out through each corner cell. Every frame
  // waits for its reads, so the cells stream in within a frame or two. The
  // middle's objects are then run for some frames (their components do part
  // of their work only frames after they are made: with four frames the seeds
  // reached about an eighth less code); at the corners two frames reach what
  // four do. An input takes about 70 ms of processor time.
  mgr->SetStartCellID(city.Cell(city.columns / 2, city.rows / 2).id);
  const float size = city.cellSize * static_cast<float>(city.columns);
  const V_t centre{size / 2, 0, size / 2};
  for (int frameNo = 0; frameNo < 10; ++frameNo) frame(centre, V_t{1, 0, 0});
  for (const auto& [x, z] : {std::pair{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.1f, 0.9f}}) {
    for (int step = 0; step < 2; ++step) frame(V_t{x * size, 0, z * size}, V_t{x - 0.5f, 0, z - 0.5f});
  }
  mgr->Destroy();
  for (int frameNo = 0; frameNo < 200 && !mgr->isDead(); ++frameNo) frame(mgr->GetCityPos(), mgr->GetCityFwd());
  delete pub;
}

}  // namespace

// The sample city is written before the first input, so that every input
// (the first of each job too) runs against the same start and within its
// time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sample();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const SampleCity& sample = Sample();
  if (!sample.ready || size == 0 || size > 0x40000) return 0;
  Mem_InitCoreHeaps();
  StartQuietDrawingLayer();  // valid textures register with it
  Render_InstallDatasetFixers();
  Character_InstallDatasetFixers();
  Stream_InstallDatasetFixers();
  RomInstanceStr_InstallInstanceSource();
  CityMgrPub_InstallContainerHooks();

  if (!host::DVDSetDiscRoot(sample.root.c_str())) return 0;
  ContentMgr::Create();
  CFile::Create();
  CDVD_Create(1, 1);
  StreamMgr::Create(4096, 512, kDataInfo);
  RegisterCityFiles(sample.city);
  for (int i = 0; i < 40 && !StreamMgr::isReady(); ++i) {
    StreamMgr::Update(1.0f / 60.0f);
    StreamMgr::WaitForReads(5.0);
  }
  DScriptMgr::Create();
  ArchetypeMgr::Create();
  ComponentFactoryMgr::Create();
  ComponentContainerMgr::Create();
  ArchetypeMgr::ParseFile(sample.archetypes.c_str(), static_cast<int>(sample.archetypes.size()), "city.at");

  // Laid over the image in a heap block, as the database loads a file.
  auto* image = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(size), ALIGN_128));
  Dataset* dataset = image != nullptr ? Dataset_New() : nullptr;
  if (image != nullptr) std::memcpy(image, data, size);
  if (dataset != nullptr && Dataset_NewROM(dataset, image, static_cast<u32>(size), "cities/sample/sample.wii")) {
    Dataset_Fixup(dataset, nullptr);
    if (GridDefinition* grid = FindGrid(dataset)) PlayCity(grid, sample.city);
    Dataset_Fixdown(dataset, nullptr);
    Dataset_Delete(dataset);
  } else {
    Mem_Free(image);
    if (dataset != nullptr) Dataset_Delete(dataset);
  }

  ComponentContainerMgr::Destroy();
  ComponentFactoryMgr::Destroy();
  ArchetypeMgr::Destroy();
  DScriptMgr::Destroy();
  StreamMgr::Destroy();
  streamShutdown();
  CDVD_nOpen = -1;
  CFile::Destroy();
  ContentMgr::Destroy();
  return 0;
}
