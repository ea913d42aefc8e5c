// The decal manager: decals laid on surfaces (scorch marks, bullet holes).
// Built with rendering; until then it only counts and remembers the decals
// asked for.
//
// STANDIN for the decal manager of the renderer (its decal records, their
// projection onto the surfaces and their drawing).
#pragma once

#include "core/snipmath.h"

class DecalMgr {
 public:
  // The manager's life; the stand-in records these calls (core/standincalls.h).
  static void Create();
  static void Destroy();
  static void Flush();
  static void Update(float dt);
  static void Render();

  // One decal as it was asked for.
  struct Request {
    V_t position;
    V_t normal;
    bool hasDirection;
    V_t direction;
    float size;
    int decalId;
    int flag;
  };

  // Adds a decal of the descriptor id and size at the position, oriented by
  // the normal (and the direction, when given). The callers rely on no result.
  static void AddDecal(const V_t* position, const V_t* normal, const V_t* direction, float size, int decalId, int flag,
                       float a, float b, float c);

  // What the stand-in remembers: how many decals were asked for and the last.
  static int GetNumRequests() { return snRequests; }
  static const Request& GetLastRequest() { return sLast; }
  static void ResetRequests();

 private:
  static int snRequests;
  static Request sLast;
};
