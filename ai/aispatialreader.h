// AiSpatialReader: anything the AI must know the place of (a player, a
// non-player character, an obstacle). The spatial manager files readers in
// its hash grid of 8-by-8 cells by the position they report and answers its
// proximity queries over them; each reader is a circle of GetRadius() around
// GetPosition().
//
// The reader also keeps what the manager and the avoidance need of it: its
// stored cell, a few flags, an NPC's physics class, and the unit normals of
// the AI-map walls within its reach.
#pragma once

#include "core/snipgeom.h"
#include "core/snipmath.h"
#include "host/types.h"
#include "script/talmyrobject.h"

class AiSpatialReader : public TalmyrObject {
 public:
  enum SPATIALREADER_TYPES : u8 {
    SPATIALREADER_PLAYER = 0,
    SPATIALREADER_NPC = 1,
    SPATIALREADER_AVOID = 2,
  };

  // Reader flags.
  static constexpr u8 kFlagTracking = 0x2;   // re-filed when it changes cell (extra readers only)
  static constexpr u8 kFlagInGrid = 0x4;     // in the grid under its stored cell's key
  static constexpr u8 kFlagCollected = 0x10; // scratch mark of the avoidance
  static constexpr u8 kFlagNoPhysics = 0x20; // an NPC made without a physics body

  static constexpr int kMaxEdges = 3;
  static constexpr u32 kNoSector = 0xFFFFFFFFu;

  explicit AiSpatialReader(int type);
  // The reader must already be out of the grid.
  ~AiSpatialReader() override = default;

  // Null when the reader has no place (an NPC without a body).
  virtual const V_t* GetPosition() const = 0;
  virtual float GetAngle() { return 0.0f; }
  virtual const V_t* GetVelocity() const = 0;
  virtual float GetRadius() const = 0;
  virtual const V_t* GetHullPoints() { return nullptr; }
  virtual int GetNumOfHullPoints() { return 0; }

  // Rebuilds the edge list from the walls of the AI-map sector within reach
  // of the reader: 1 when done, 0 without sector data or when the reader
  // stands more than 0.5 outside one of the sector's walls (the walls found
  // before that one are kept).
  int UpdateMapAreaEdges(u32 sector);

  s16 mnCellX = -1;
  s16 mnCellZ = -1;
  u8 mnType;
  u8 mnFlags = kFlagTracking;
  s8 mnPhysicsClass = -1;  // NPCs: 0 to 3, -1 none
  s8 mnEdgeCount = 0;
  V_t maEdges[kMaxEdges] = {};
};

// The grid cell of a world coordinate: truncated toward zero after the
// scale, and one lower for every negative coordinate, so that -8 lies in
// cell -2 (one below what floor gives).
inline s16 AiGridCell(float world) {
  int c = static_cast<int>(world * 0.125f);
  if (world < 0.0f) --c;
  return static_cast<s16>(c);
}

inline u32 AiGridKey(s16 cellX, s16 cellZ) {
  return (static_cast<u32>(static_cast<u16>(cellX)) << 16) | (static_cast<u32>(cellZ) & 0xFFFFu);
}
