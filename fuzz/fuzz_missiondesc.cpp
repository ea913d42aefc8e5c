// The missions' descriptors over any file, as text and as binary: the
// "mission" type registered as the game registers it, then every record
// read the way a mission and the mission manager read it (its city, movies,
// files queued, lock objects, every checkpoint's markers), the manager torn
// down with its mission.
#include <cstdint>
#include <cstring>

#include "core/descmgr.h"
#include "fuzz/descinput.h"
#include "core/snipheap.h"
#include "game/mission.h"

namespace {

volatile u32 sink;

void ReadMission(const MissionDesc* desc) {
  MissionMgr::CreateMission(0);
  Mission* m = MissionMgr::GetCurrentMission();
  m->mpDesc = desc;
  char path[65], file[65];
  MissionMgr::GetMissionCityData(path, file);
  sink = sink + static_cast<u32>(std::strlen(path) + std::strlen(file));
  for (int i = 0; i < 3; ++i) {
    const char* movie = MissionMgr::GetMissionPreMovie(i);
    sink = sink + (movie != nullptr ? static_cast<u32>(std::strlen(movie)) : 0u) + MissionMgr::GetMissionPreMovieSubtitle(i);
  }
  const char* post = MissionMgr::GetMissionPostMovie();
  sink = sink + (post != nullptr ? static_cast<u32>(std::strlen(post)) : 0u);
  // Every index a script could set, inside the table and past it.
  for (int cp = -1; cp <= 33; ++cp) {
    m->mnCheckpoint = cp;
    u32 marker = 0, car = 0, plane = 0;
    int spline = 0;
    MissionMgr::GetMissionCheckpointMarker(&marker, &car, &plane, &spline);
    sink = sink + marker + car + plane + static_cast<u32>(spline);
  }
  m->mnCheckpoint = 0;
  MissionMgr::LoadMission();  // no database: the files are refused, reported
  sink = sink + static_cast<u32>(MissionMgr::IsMissionRefused());
  MissionMgr::DestroyMission();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  MissionDesc_Register();
  MissionMgr::Create();
  LoadDescriptorInput(data, size);
  void* records[DescMgr::kMaxRecords];
  const int n = DescMgr::FindAllByType(static_cast<int>(kMissionDescTypeId), records, DescMgr::kMaxRecords);
  for (int i = 0; i < n; ++i) ReadMission(static_cast<const MissionDesc*>(records[i]));
  MissionMgr::Destroy();
  DescMgr::Flush(1);
  DescMgr::Destroy();
  return 0;
}
