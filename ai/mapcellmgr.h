// The AI-map cell manager: keeps the AI maps of the world cells around the
// player loaded (the current cell and its neighbours), checks and relocates
// each freshly read map, applies the persisted open or closed state of its
// portals, runs the queued map requests (portal path searches) with a
// budget of steps per frame, and publishes portal switching to scripts
// (the global table "aimap").
#pragma once

#include "ai/aimapdata.h"
#include "host/types.h"

class MemPool;

// The base of a map request: a job the manager advances every frame until it
// is done.
class MapReqBase {
 public:
  static constexpr u8 kStatusDone = 0x01;
  static constexpr u8 kStatusFailed = 0x02;
  static constexpr u8 kStatusResult = 0x04;

  MapReqBase() = default;
  MapReqBase(const MapReqBase&) = delete;
  MapReqBase& operator=(const MapReqBase&) = delete;
  // Takes the request out of the manager's queue.
  virtual ~MapReqBase();
  virtual void Setup() {}
  // 0 unless done and not failed; else clears both and gives 1.
  virtual int GetResult();
  virtual int IsDone() { return mnStatus & kStatusDone; }
  virtual int IsResult() { return mnStatus & kStatusResult; }
  // Advances the request by at most budget steps.
  virtual void Update(int budget) = 0;
  virtual void Render() = 0;

  u8 mnStatus = 0;
  u8 mnKind = 0;
  u8 mbQueued = 0;
};

// Where the AI maps come from: the stream manager's AI-map entries, which
// live above the AI. The game installs the source; without one no map loads.
struct MapCellSource {
  // A new reference on the AI-map entry of the id, or null.
  void* (*request)(u32 id);
  // Gives the reference back.
  void (*release)(void* entry);
  // The entry's data and its size once read, else null.
  u8* (*data)(void* entry, u32* size);
  // The entry's data has been checked and relocated.
  void (*markSetUp)(void* entry);
  // The file that holds the entry, for messages.
  const char* (*fileName)(void* entry);
};
// source must outlive its use; null removes it.
void MapCellMgr_SetSource(const MapCellSource* source);

class MapCellMgr {
 public:
  static constexpr int kMaxCells = 25;
  static constexpr int kMaxRequests = 30;
  static constexpr int kStepsPerFrame = 30;
  // 3,900 bytes with 32-bit pointers; a path search with its 8-byte table
  // and path pointers takes 3,904 here.
  static constexpr int kRequestPageSize = 3904;

  // A loaded cell: waiting for its data, set up, or refused (bad data; kept
  // so that it is not read again while it stays in range).
  enum CellState : u8 { kWaiting, kSetUp, kRefused };
  struct Slot {
    void* entry;
    u32 id;
    const MapCellHeader* cell;  // once set up
    CellState state;
  };

  static MapCellMgr* Create();
  static void Destroy();
  static void Reset() {}
  static void Update(float dt);
  static void Render() {}
  // Where the manager follows the listener while there is no player 1
  // (tools, tests, benchmarks): null gives (0, 0, 0).
  static void SetListenerWithoutPlayer(const V_t* p);
  // Releases every cell and loads the AI map of this cell as the only one.
  static void SetStartCellID(u32 id);
  static u32 GetStartCellID() { return snStartCellId; }

  // 0 when the queue is full; 1 when queued (or already).
  static int AddMapRequest(MapReqBase* request);
  static void RemoveMapRequest(MapReqBase* request);

  // The first set-up cell whose box holds p, or whose id is the sector's cell.
  static const MapCellHeader* GetCell(const V_t* p);
  static const MapCellHeader* GetCell(u32 sectorId);
  // The cell's area; null when the cell is not loaded, has no area or no sector.
  static const MapAreaData* GetCellArea(u32 sectorId);
  // The index of the cell the point is in (see the .cpp), or -1.
  static int ValidateMapCell(const V_t* p);

  // Opens (closes) every loaded portal whose control carries id and records
  // the state in the mission's persistence.
  static void ActivatePortal(u32 id);
  static void DeactivatePortal(u32 id);
  // Applies the persisted portal and switch states to every loaded cell.
  static void PersistenceUpdate();

  static MapCellMgr* mpInstance;
  static MemPool* mpRequestPool;

  int GetCellCount() const { return mnCellCount; }
  const Slot& GetSlot(int i) const { return maCells[i]; }
  int GetCurrentCell() const { return mnCurrentCell; }
  int GetRequestCount() const { return mnRequestCount; }

 private:
  MapCellMgr();
  ~MapCellMgr();

  void SetUpNewCells();
  void RunRequests();
  void FollowListener();
  void ReleaseCell(int i);
  void AppendCell(u32 id);
  void SwitchPortals(u32 id, u32 closed);

  static u32 snStartCellId;
  static V_t svListenerWithoutPlayer;

  u8 mnCellCount = 0;
  u8 mnRequestCount = 0;
  s32 mnCurrentCell = -1;
  Slot maCells[kMaxCells] = {};
  MapReqBase* mapRequests[kMaxRequests] = {};
  V_t mvListener{0, 0, 0};
};
