// Missions, as far as start-up needs them: the "mission" descriptor type
// (the record is also the payload of a binary descriptor file, so its layout
// is a file format) and the mission manager's answer to the instance factory
// of which world objects are active.
//
// STANDIN for the missions and the mission manager: the descriptor type is
// complete; the manager never has a live mission here, so IsObjectActive
// answers as it does with none.
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "host/bigendian.h"
#include "host/types.h"

struct MissionFileDesc {
  char name[64];  // path queued in the database
  u8 unused[64];
};

struct MissionCheckpointDesc {
  be_u32 marker, carmarker, airplanemarker, spline, savename;
};

struct MissionDesc {
  // Script functions by name id.
  be_u32 preload, unload, startup, update, cleanup, camupdate, prestartup, prestartupdone;
  be_u32 player1create, player2create;
  be_u32 specialscenesetup, specialscenefinish;
  char citypath[64];
  char cityfile[64];
  char premovie[64];
  char premovieb[64];
  be_u32 premoviesubtitle, premoviebsubtitle;
  char postmovie[64];
  be_u32 postmoviesubtitle;
  be_u32 PlayerDesc;
  be_s32 fileCount;
  MissionFileDesc file[16];
  be_s32 lockobjectCount;
  be_u32 lockobject[100];
  be_s32 checkpointCount;
  MissionCheckpointDesc checkpoint[32];
  be_s32 fadeatend, ishub;
  be_f32 r, g, b;  // ambient light
  be_u32 loadtopscreen, loadbottomscreen;
  be_u32 globalsaveid;
};
static_assert(sizeof(MissionDesc) == 3516);
static_assert(offsetof(MissionDesc, citypath) == 48 && offsetof(MissionDesc, premoviesubtitle) == 304);
static_assert(offsetof(MissionDesc, file) == 388 && offsetof(MissionDesc, lockobject) == 2440);
static_assert(offsetof(MissionDesc, checkpoint) == 2844 && offsetof(MissionDesc, fadeatend) == 3484);

constexpr u32 kMissionDescTypeId = 0x9067F23C;
extern const DescriptorEntry aMissionDescriptor[43];

bool MissionDesc_Register();

class MissionMgr {
 public:
  // The manager's life and the calls the game world root makes; they record
  // themselves (core/standincalls.h). No mission ever becomes current here.
  static void Create();
  static void Destroy();
  static void Update(float dt);
  static void Render();
  static void StartMission();
  static void CreateMission(u32 missionId);
  // A new mission record in the mission store for the mission id.
  static void NewMissionGameState(u32 missionId);
  // The start markers of the current checkpoint: player 1's, player 2's, a
  // third marker and the checkpoint spline; all 0 without a mission.
  static void GetMissionCheckpointMarker(u32* player1, u32* player2, u32* third, int* spline);
  // The current mission's descriptor, or null.
  static const MissionDesc* GetCurrentMissionDesc();
  // The instance factory's active test: key 0 is always active; with no
  // mission only the key of the world outside missions (0x56D2ACC0) is.
  static int IsObjectActive(u32 key);
};
