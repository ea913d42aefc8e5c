// The public face of the city manager: a singleton holding the CityMgr,
// created by the game world root with the city's grid definition and deleted
// once its shutdown (Destroy) has reached isDead. Its static calls are those
// that component containers make about the city objects they were made for.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

class CityMgr;
struct CityGridInstance;
struct GridDefinition;

class CityMgrPub : public HeapAllocated {
 public:
  // Creates the CityMgr and becomes the singleton.
  explicit CityMgrPub(GridDefinition* grid);
  // Deletes the CityMgr and clears the singleton.
  ~CityMgrPub();
  CityMgrPub(const CityMgrPub&) = delete;
  CityMgrPub& operator=(const CityMgrPub&) = delete;

  CityMgr* GetCityMgr() const { return mpMgr; }

  // One reference more on the instance (its object is made with the first).
  static void LockObject(CityGridInstance* inst);
  // One reference less, when it has any.
  static void UnlockObject(CityGridInstance* inst);
  // Out of the dynamic-object table; its object loses the city manager's
  // lock and is forgotten; the instance record's reference is given back.
  static void DestroyCityInstance(CityGridInstance* inst);
  // Non-zero enters the instance in the dynamic-object table (drawn every
  // frame), 0 takes it out. Nothing without a city.
  static void SetObjectDynamicState(CityGridInstance* inst, int dynamic);

 private:
  CityMgr* mpMgr;
};

// The singleton's city manager, or null.
CityMgr* CityMgrPub_GetCityMgr();

// Gives component containers these calls (entity/containercity.h), at
// start-up.
void CityMgrPub_InstallContainerHooks();
