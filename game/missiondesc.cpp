// The "mission" descriptor type: its 43 field rows and its registration.
#include "game/mission.h"

#include "core/descmgr.h"

namespace {
using MissionD = MissionDesc;

// The name id of "player".
constexpr u32 kPlayerNameId = 0x98197A65;

// The three ambient rows differ only in keyword, offset and default. The defaults are byte values
// over 255: r's 95 / 255 is about 0.373, on the same 0 to 1 scale as the limits passed here.
constexpr DescriptorEntry Ambient(const char* keyword, u32 offset, float def) {
  return DescFloat(keyword, offset, def, 0.0f, 1.0f, 0.002f);
}
}  // namespace

// Row order carries meaning. The rows after a DescAppendedGroup describe one element of that
// array, so their offsets start from the element and not from MissionDesc; a lockobject element is
// a bare 4-byte id, hence its name at offset 0. The capacities are relied on elsewhere:
// LoadMission has room for 100 lock objects, and CurrentCheckpoint accepts indices below 32.
// GetMissionCityData likewise cuts the city strings at 64 characters. A row too many does not
// compile, but a row too few leaves an empty entry at the end without any message, so change the
// 43 together with the rows.
const DescriptorEntry aMissionDescriptor[43] = {
    DescGroup("settings"),
    DescBool("ishub", offsetof(MissionD, ishub), false),
    DescString("citypath", offsetof(MissionD, citypath), 64),
    DescString("cityfile", offsetof(MissionD, cityfile), 64),
    DescBool("fadeatend", offsetof(MissionD, fadeatend), false),
    DescCrc32("globalsaveid", offsetof(MissionD, globalsaveid)),
    DescGroup("ambient"),
    Ambient("r", offsetof(MissionD, r), 95.0f / 255.0f),
    Ambient("g", offsetof(MissionD, g), 100.0f / 255.0f),
    Ambient("b", offsetof(MissionD, b), 110.0f / 255.0f),
    DescGroup("main"),
    DescCrc32("preload", offsetof(MissionD, preload)),
    DescCrc32("unload", offsetof(MissionD, unload)),
    DescCrc32("startup", offsetof(MissionD, startup)),
    DescCrc32("update", offsetof(MissionD, update)),
    DescCrc32("cleanup", offsetof(MissionD, cleanup)),
    DescCrc32("camupdate", offsetof(MissionD, camupdate)),
    DescCrc32("prestartup", offsetof(MissionD, prestartup)),
    DescCrc32("prestartupdone", offsetof(MissionD, prestartupdone)),
    DescCrc32("specialscenesetup", offsetof(MissionD, specialscenesetup)),
    DescCrc32("specialscenefinish", offsetof(MissionD, specialscenefinish)),
    DescString("premovie", offsetof(MissionD, premovie), 64),
    DescCrc32("premoviesubtitle", offsetof(MissionD, premoviesubtitle)),
    DescString("premovieb", offsetof(MissionD, premovieb), 64),
    DescCrc32("premoviebsubtitle", offsetof(MissionD, premoviebsubtitle)),
    DescString("postmovie", offsetof(MissionD, postmovie), 64),
    DescCrc32("postmoviesubtitle", offsetof(MissionD, postmoviesubtitle)),
    DescCrc32("PlayerDesc", offsetof(MissionD, PlayerDesc), kPlayerNameId),
    DescCrc32("loadtopscreen", offsetof(MissionD, loadtopscreen)),
    DescCrc32("loadbottomscreen", offsetof(MissionD, loadbottomscreen)),
    DescGroup("playermgr"),
    DescCrc32("player1create", offsetof(MissionD, player1create)),
    DescCrc32("player2create", offsetof(MissionD, player2create)),
    DescAppendedGroup("file", offsetof(MissionD, file), 16, offsetof(MissionD, fileCount), sizeof(MissionFileDesc)),
    DescString("name", offsetof(MissionFileDesc, name), 64),
    DescAppendedGroup("lockobject", offsetof(MissionD, lockobject), 100, offsetof(MissionD, lockobjectCount), 4),
    DescCrc32("name", 0),
    DescAppendedGroup("checkpoint", offsetof(MissionD, checkpoint), 32, offsetof(MissionD, checkpointCount),
                      sizeof(MissionCheckpointDesc)),
    DescCrc32("marker", offsetof(MissionCheckpointDesc, marker)),
    DescCrc32("carmarker", offsetof(MissionCheckpointDesc, carmarker)),
    DescCrc32("airplanemarker", offsetof(MissionCheckpointDesc, airplanemarker)),
    DescCrc32("spline", offsetof(MissionCheckpointDesc, spline)),
    DescCrc32("savename", offsetof(MissionCheckpointDesc, savename)),
};

// The row count is passed as a plain number and must match the array. The type id serves a second
// purpose: MissionMgr also uses kMissionDescTypeId as the key of its records in the game store and
// the mission store.
bool MissionDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kMissionDescTypeId), "mission", nullptr, nullptr, sizeof(MissionD),
                               aMissionDescriptor, 43, nullptr) != 0;
}
