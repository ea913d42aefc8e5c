/*
 * Ties the game's descriptor types to the descriptor manager so that records read later have a
 * known layout. The tables bind field names to offsets in WorldDesc and ScreenWorldDesc, and
 * RegisterRows hands such a table to DescMgr together with its type id and record size. Types
 * defined elsewhere register through their own functions, and fonts register directly with their
 * own reader. Game_RegisterDesc runs it all in sequence after creating the manager, and Check logs
 * a failure without stopping the rest.
 */
#include "game/gameroot_descs.h"

#include "ai/aiclassdesc.h"
#include "character/animtabledesc.h"
#include "character/characterdesc.h"
#include "character/ragdolldesc.h"
#include "character/personsimdesc.h"
#include "components/seekerfumedesc.h"
#include "core/crc32.h"
#include "core/descmgr.h"
#include "core/wiiinputdesc.h"
#include "game/gameroot.h"
#include "game/gameroot_font.h"
#include "player/attackdefinitiondesc.h"
#include "player/lockonmgr.h"
#include "player/playerdesc.h"
#include "player/playerinput.h"
#include "player/playermgr.h"
#include "player/cameradescs.h"
#include "render/halodesc.h"
#include "render/raindesc.h"
#include "game/mcmgr_wii.h"
#include "game/mission.h"
#include "host/os.h"
#include "sound/sounddesc.h"
#include "ui/mffontdesc.h"
#include "ui/overlaydesc.h"
#include "ui/scrollcredits.h"
#include "ui/virtualkeyboardelement.h"

const u32 kWorldDescTypeId = Halvoran::Crc32("world").Value();
const u32 kTitleScreenWorldDescTypeId = Halvoran::Crc32("titlescreenworld").Value();
const u32 kCreditsScreenWorldDescTypeId = Halvoran::Crc32("creditsscreenworld").Value();

// Rows find their field through offsetof, so their order is free of the struct's: "selectable"
// sits at offset 28 yet comes before the two texture ids at 20 and 24. Renaming a field's string
// changes what the data must call it, while moving a field in the struct needs no change here. The
// bound of 10 counts the two group rows too and is repeated in the header.
const DescriptorEntry aWorldDescriptor[10] = {
    DescGroup("settings"),
    DescCrc32("caption", offsetof(WorldDesc, caption)),
    DescFloat("sequence", offsetof(WorldDesc, sequence), 1000.0f, 0.0f, 1000.0f, 2.0f),
    DescCrc32("mission", offsetof(WorldDesc, mission)),
    DescCrc32("startmarker", offsetof(WorldDesc, startmarker)),
    DescBool("isnewgamestartworld", offsetof(WorldDesc, isnewgamestartworld), false),
    DescGroup("levelselect"),
    DescBool("selectable", offsetof(WorldDesc, selectable), false),
    DescCrc32("missionthumb", offsetof(WorldDesc, missionthumb)),
    DescCrc32("missionimage", offsetof(WorldDesc, missionimage)),
};

namespace {

// Has to stay above the two screen world tables: their initialisers read it, and objects in one
// source file that need run-time initialisation get it from top to bottom.
const u32 kPlayerDescId = Halvoran::Crc32("player").Value();

}  // namespace

// The seven rows that both screen world types begin with. The 128 given for each string is the
// size of its char array in ScreenWorldDesc, so the two must change together.
#define SCREENWORLD_SETTINGS                                                                  \
  DescGroup("settings"), DescString("path", offsetof(ScreenWorldDesc, path), 128),              \
      DescString("file", offsetof(ScreenWorldDesc, file), 128),                                 \
      DescCrc32("startmarker", offsetof(ScreenWorldDesc, startmarker)),                         \
      DescCrc32("camera", offsetof(ScreenWorldDesc, camera)),                                   \
      DescCrc32("PlayerDesc", offsetof(ScreenWorldDesc, PlayerDesc), kPlayerDescId),            \
      DescCrc32("music", offsetof(ScreenWorldDesc, music))

// Seven shared rows plus skydome, the group and three colour parts make 12. No row names
// endmission, although the record has room for it.
const DescriptorEntry aTitleScreenWorldDescriptor[12] = {
    SCREENWORLD_SETTINGS,
    DescCrc32("skydome", offsetof(ScreenWorldDesc, skydome)),
    DescGroup("ambient"),
    DescFloat("r", offsetof(ScreenWorldDesc, r), 0.0f, 0.0f, 1.0f, 0.002f),
    DescFloat("g", offsetof(ScreenWorldDesc, g), 0.0f, 0.0f, 1.0f, 0.002f),
    DescFloat("b", offsetof(ScreenWorldDesc, b), 0.0f, 0.0f, 1.0f, 0.002f),
};

// Seven shared rows plus two make 9. The r, g and b fields have no row here, yet the type is
// registered with the full 292-byte record because both screens share the struct.
const DescriptorEntry aCreditsScreenWorldDescriptor[9] = {
    SCREENWORLD_SETTINGS,
    DescCrc32("endmission", offsetof(ScreenWorldDesc, endmission)),
    DescCrc32("skydome", offsetof(ScreenWorldDesc, skydome)),
};

#undef SCREENWORLD_SETTINGS

namespace {

// The null arguments stand where the font type below passes its own XML reader and endian flip;
// types registered here are described by their rows alone. DescMgr's nonzero answer becomes true.
bool RegisterRows(u32 id, const char* name, int size, const DescriptorEntry* rows, int count) {
  return DescMgr::RegisterType(static_cast<int>(id), name, nullptr, nullptr, size, rows, count, nullptr) != 0;
}

// Takes the row count from the array's type, so 10, 12 or 9 can't drift from the table. The call
// inside has five arguments and therefore picks the plain overload, not this template again.
template <int N>
bool RegisterRows(u32 id, const char* name, int size, const DescriptorEntry (&rows)[N]) {
  return RegisterRows(id, name, size, rows, N);
}

// A type that could not be registered leaves its records unread: the log
// says which.
void Check(bool registered, const char* what) {
  // The registration has already run as the argument of the call, so this just reports. The text
  // in what completes the sentence, which is why some callers pass "of the cameras" and not a type
  // name.
  if (!registered) OSReport("Game_RegisterDesc: the type %s was not registered\n", what);
}

}  // namespace

void Game_RegisterDesc() {
  // Comes before the registrations, which need the manager to exist.
  DescMgr::Create(DescMgr::kGameHeapSize);
  Check(WiiInputDesc_Register(), "WiiInput");
  Check(RegisterRows(kWorldDescTypeId, "world", sizeof(WorldDesc), aWorldDescriptor), "world");
  Check(RegisterRows(kTitleScreenWorldDescTypeId, "titlescreenworld", sizeof(ScreenWorldDesc),
                     aTitleScreenWorldDescriptor),
        "titlescreenworld");
  Check(RegisterRows(kCreditsScreenWorldDescTypeId, "creditsscreenworld", sizeof(ScreenWorldDesc),
                     aCreditsScreenWorldDescriptor),
        "creditsscreenworld");
  Check(McMgr_WiiDesc_Register(), "mcmgr_wii");
  Check(CharacterDesc_Register(), "of the characters");
  Check(RagdollDesc_Register(), "ragdoll");
  Check(AnimTableDesc_Register(), "of the animation tables");
  Check(PersonSimDesc_Register(), "of the persons");
  Check(PlayerDesc_Register(), "player");
  Check(AttackDefinitionDesc_Register(), "attackdefinition");
  Check(LockOnMgrDesc_Register(), "lockonmgr");
  Check(PlayerInputDesc_Register(), "playerinput");
  Check(AiDesc_Register(), "aiclass");
  Check(PlayerMgrDesc_Register(), "playermgr");
  Check(CameraDescs_Register(), "of the cameras");
  Check(MissionDesc_Register(), "mission");
  Check(VirtualKeyboardElementDesc_Register(), "virtualkeyboardelement");
  Check(ScrollCreditsDesc_Register(), "scrollcredits");
  // Fonts read their own rows; their fix-up runs once the textures are in.
  Check(DescMgr::RegisterType(static_cast<int>(kFontDescTypeId), "font", MFFontDesc_ParseXML, nullptr,
                              sizeof(MFFontDesc), nullptr, 0, MFFontDesc_FlipEndian) != 0,
        "font");
  Check(Halvoran::Sound::SoundDesc_Register(), "of the sounds");
  Check(EffectDesc_Register(), "effect or gammaramp");
  Check(OverlayDesc_Register(), "overlay");
  Check(HaloDesc_Register(), "halodesc");
  Check(RainDesc_Register(), "rain");
  Check(SeekerFumeDesc_Register(), "seekerfume");
}
