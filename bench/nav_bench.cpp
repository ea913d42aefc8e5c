// The portal path search on the sample city's AI map (its nine cells, all
// loaded): 100 searches between random points of random sectors, timed, with
// their steps counted, beside a plain A* over the same portal graph (a heap
// for the open list, a hash map for the best costs, the same crossing costs),
// both in one run. Prints the time per search of each, the steps, and the
// ratio; the goal is at most 1.5 times the plain search's time.
//
//   nav_bench [--rounds N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <queue>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "ai/maparea.h"
#include "ai/mapcellmgr.h"
#include "ai/mrapath.h"
#include "core/snipheap.h"
#include "tools/citybuilder/cityaimap.h"
#include "tools/citybuilder/citytext.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoal = 1.5;

std::vector<std::pair<u32, std::vector<u8>>> gCells;

void* Request(u32 id) {
  for (auto& c : gCells) {
    if (c.first == id) return &c;
  }
  return nullptr;
}
void Release(void*) {}
u8* Data(void* e, u32* size) {
  auto* c = static_cast<std::pair<u32, std::vector<u8>>*>(e);
  *size = static_cast<u32>(c->second.size());
  return c->second.data();
}
void MarkSetUp(void*) {}
const char* FileName(void*) { return "sample_a.wii"; }
const MapCellSource kSource = {Request, Release, Data, MarkSetUp, FileName};

struct Query {
  u32 from, to;
  V_t a, b;
};

// ---- the plain search ----

struct PlainNode {
  u32 sector;  // left through slot
  u16 slot;
  V_t crossing;
  float g, f;
  bool operator<(const PlainNode& o) const { return f > o.f; }
};

u64 Key(u32 sector, u16 slot) { return (u64{sector} << 16) | slot; }

V_t Crossing(const MapAreaPortalNew* p, int c) {
  const V_t a = MapPortal_A(p), b = MapPortal_B(p);
  const float t = c / 65535.0f;
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// The number of portals on the path found, 0 for none.
int PlainSearch(const Query& q) {
  std::priority_queue<PlainNode> open;
  std::unordered_map<u64, float> best;
  std::unordered_map<u64, int> depth;
  auto push = [&](u32 sector, const MapAreaData* area, const MapAreaSectorNew* s, u16 slot, const V_t& from, float g0,
                  int d) {
    const MapAreaPortalNew* p = MapArea_Portal(area, MapSector_PortalIndices(s)[slot].get());
    if (p == nullptr || p->closed.get() != 0) return;
    float ca = 0, cb = 0;
    const int c = MRAPath::CalculateCost(&from, &q.b, p, &ca, &cb);
    const float g = g0 + ca;
    const u64 k = Key(sector, slot);
    auto it = best.find(k);
    if (it != best.end() && it->second <= g) return;
    best[k] = g;
    depth[k] = d;
    open.push({sector, slot, Crossing(p, c), g, g + cb});
  };
  const MapAreaData* area = nullptr;
  const MapAreaSectorNew* start = MapArea_GetSector(q.from, &area);
  for (u16 i = 0; i < start->portalCount; ++i) push(q.from, area, start, i, q.a, 0.0f, 1);
  while (!open.empty()) {
    const PlainNode n = open.top();
    open.pop();
    const u64 k = Key(n.sector, n.slot);
    if (best[k] < n.g) continue;
    const MapAreaSectorNew* s = MapArea_GetSector(n.sector);
    const u32 next = MapSector_Neighbours(s)[n.slot].get();
    if (next == q.to) return depth[k];
    const MapAreaData* nextArea = nullptr;
    const MapAreaSectorNew* ns = MapArea_GetSector(next, &nextArea);
    if (ns == nullptr) continue;
    for (u16 j = 0; j < ns->portalCount; ++j) push(next, nextArea, ns, j, n.crossing, n.g, depth[k] + 1);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 20;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  Mem_InitCoreHeaps();
  std::ifstream file(BRISVANE_SAMPLE_CITY);
  std::stringstream text;
  text << file.rdbuf();
  citybuilder::CityDesc city;
  std::string error;
  if (!citybuilder::ParseCity(text.str(), &city, &error) || !citybuilder::BuildCityAiMaps(city, &gCells, &error)) {
    std::fprintf(stderr, "nav_bench: the sample city's AI map: %s\n", error.c_str());
    return 1;
  }
  MapCellMgr_SetSource(&kSource);
  MapCellMgr::Create();
  // Standing on the plaza, the centre cell's neighbours are the whole city.
  const V_t plaza{150, 0, 150};
  MapCellMgr::SetListenerWithoutPlayer(&plaza);
  MapCellMgr::SetStartCellID(citybuilder::CityAiMapId(city, city.Cell(1, 1)));
  MapCellMgr::Update(0);
  MapCellMgr::Update(0);
  std::vector<u32> sectors;
  const MapCellMgr* m = MapCellMgr::mpInstance;
  for (int i = 0; i < m->GetCellCount(); ++i) {
    const MapCellHeader* cell = m->GetSlot(i).cell;
    const MapAreaData* area = cell != nullptr ? MapCell_Area(cell) : nullptr;
    for (u32 s = 0; area != nullptr && s < area->sectorCount.get(); ++s) {
      if (MapArea_Sector(area, s)->kind == kMapSectorWalk) sectors.push_back(cell->id.get() | s);
    }
  }
  std::printf("nav_bench: %d cells, %zu walkable sectors\n", m->GetCellCount(), sectors.size());

  std::srand(61);
  std::vector<Query> queries;
  while (queries.size() < 100) {
    Query q{sectors[std::rand() % sectors.size()], sectors[std::rand() % sectors.size()], {}, {}};
    if (q.from == q.to) continue;
    q.a = MapSector_Centre(MapArea_GetSector(q.from));
    q.b = MapSector_Centre(MapArea_GetSector(q.to));
    queries.push_back(q);
  }

  MRAPath* search = MRAPath::Create();
  MRAPath::AStarPath path[127];
  // Steps and agreement, once.
  long steps = 0, portals = 0, plainPortals = 0, found = 0;
  for (const Query& q : queries) {
    search->Setup(path, 127, q.from, q.to, &q.a, &q.b);
    while (search->IsDone() == 0) {
      search->Update(1);
      ++steps;
    }
    s8 index = -1;
    if (search->GetResult(&index) != 0 && search->IsComplete()) {
      ++found;
      portals += index;
    }
    plainPortals += PlainSearch(q);
  }
  // The two searches alternate query by query, so that both meet the same
  // load of the machine; the medians of the rounds are printed.
  std::vector<double> engineRounds, plainRounds, ratios;
  volatile long sink = 0;
  for (int r = 0; r < rounds; ++r) {
    double engine = 0, plain = 0;
    for (const Query& q : queries) {
      const auto t0 = Clock::now();
      search->Setup(path, 127, q.from, q.to, &q.a, &q.b);
      search->Update(1 << 30);
      sink = sink + search->IsDone();
      const auto t1 = Clock::now();
      sink = sink + PlainSearch(q);
      const auto t2 = Clock::now();
      engine += std::chrono::duration<double, std::micro>(t1 - t0).count();
      plain += std::chrono::duration<double, std::micro>(t2 - t1).count();
    }
    engineRounds.push_back(engine / 100.0);
    plainRounds.push_back(plain / 100.0);
    ratios.push_back(engine / plain);
  }
  MRAPath::Destroy(search);
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double ratio = median(ratios);
  std::printf("  found %ld of 100, %.1f portals a path (plain search %.1f), %.1f steps a search (%.1f frames at 30)\n",
              found, found > 0 ? static_cast<double>(portals) / found : 0.0, plainPortals / 100.0, steps / 100.0,
              steps / 100.0 / 30.0);
  std::printf("  portal path search %.2f us a search, plain A* %.2f us (medians of %d rounds): ratio %.2f (goal at most "
              "%.1f)\n",
              median(engineRounds), median(plainRounds), rounds, ratio, kGoal);
  MapCellMgr::Destroy();
  return ratio <= kGoal ? 0 : 2;
}
