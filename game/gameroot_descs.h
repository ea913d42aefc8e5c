// The descriptor types that the game root job registers: the selectable
// worlds ("world"), the worlds behind the title and credits screens
// ("titlescreenworld", "creditsscreenworld"), and the registration of every
// descriptor type of the game in its order (Game_RegisterDesc).
#pragma once

#include <cstddef>

#include "core/descschema.h"
#include "host/bigendian.h"

// One selectable world of the level select.
struct WorldDesc {
  be_u32 caption;            // string id
  be_f32 sequence;           // order in the level select
  be_u32 mission;            // mission descriptor id
  be_u32 startmarker;        // instance id
  be_s32 isnewgamestartworld;
  be_u32 missionthumb;       // texture ids
  be_u32 missionimage;
  be_s32 selectable;
};
static_assert(sizeof(WorldDesc) == 32 && offsetof(WorldDesc, selectable) == 28);

// The world behind the title screen or the credits screen (the credits
// record has no ambient colour, the title record no end mission).
struct ScreenWorldDesc {
  char path[128];
  char file[128];
  be_u32 startmarker;
  be_u32 camera;
  be_u32 PlayerDesc;  // the player descriptor's id; "player" by default
  be_u32 music;
  be_u32 endmission;
  be_u32 skydome;
  be_f32 r, g, b;     // ambient light
};
static_assert(sizeof(ScreenWorldDesc) == 292 && offsetof(ScreenWorldDesc, r) == 280);

extern const u32 kWorldDescTypeId;
extern const u32 kTitleScreenWorldDescTypeId;
extern const u32 kCreditsScreenWorldDescTypeId;

extern const DescriptorEntry aWorldDescriptor[10];
extern const DescriptorEntry aTitleScreenWorldDescriptor[12];
extern const DescriptorEntry aCreditsScreenWorldDescriptor[9];
