// The "mission" descriptor type: its 43 field rows and its registration.
#include "game/mission.h"

#include "core/descmgr.h"

namespace {
using Desc = MissionDesc;

// The name id of "player".
constexpr u32 kPlayerDescId = 0x98197A65;

constexpr DescriptorEntry Ambient(const char* keyword, u32 offset, float def) {
  return DescFloat(keyword, offset, def, 0.0f, 1.0f, 0.002f);
}
}  // namespace

const DescriptorEntry aMissionDescriptor[43] = {
    DescGroup("settings"),
    DescBool("ishub", offsetof(Desc, ishub), false),
    DescString("citypath", offsetof(Desc, citypath), 64),
    DescString("cityfile", offsetof(Desc, cityfile), 64),
    DescBool("fadeatend", offsetof(Desc, fadeatend), false),
    DescCrc32("globalsaveid", offsetof(Desc, globalsaveid)),
    DescGroup("ambient"),
    Ambient("r", offsetof(Desc, r), 95.0f / 255.0f),
    Ambient("g", offsetof(Desc, g), 100.0f / 255.0f),
    Ambient("b", offsetof(Desc, b), 110.0f / 255.0f),
    DescGroup("main"),
    DescCrc32("preload", offsetof(Desc, preload)),
    DescCrc32("unload", offsetof(Desc, unload)),
    DescCrc32("startup", offsetof(Desc, startup)),
    DescCrc32("update", offsetof(Desc, update)),
    DescCrc32("cleanup", offsetof(Desc, cleanup)),
    DescCrc32("camupdate", offsetof(Desc, camupdate)),
    DescCrc32("prestartup", offsetof(Desc, prestartup)),
    DescCrc32("prestartupdone", offsetof(Desc, prestartupdone)),
    DescCrc32("specialscenesetup", offsetof(Desc, specialscenesetup)),
    DescCrc32("specialscenefinish", offsetof(Desc, specialscenefinish)),
    DescString("premovie", offsetof(Desc, premovie), 64),
    DescCrc32("premoviesubtitle", offsetof(Desc, premoviesubtitle)),
    DescString("premovieb", offsetof(Desc, premovieb), 64),
    DescCrc32("premoviebsubtitle", offsetof(Desc, premoviebsubtitle)),
    DescString("postmovie", offsetof(Desc, postmovie), 64),
    DescCrc32("postmoviesubtitle", offsetof(Desc, postmoviesubtitle)),
    DescCrc32("PlayerDesc", offsetof(Desc, PlayerDesc), kPlayerDescId),
    DescCrc32("loadtopscreen", offsetof(Desc, loadtopscreen)),
    DescCrc32("loadbottomscreen", offsetof(Desc, loadbottomscreen)),
    DescGroup("playermgr"),
    DescCrc32("player1create", offsetof(Desc, player1create)),
    DescCrc32("player2create", offsetof(Desc, player2create)),
    DescAppendedGroup("file", offsetof(Desc, file), 16, offsetof(Desc, fileCount), sizeof(MissionFileDesc)),
    DescString("name", offsetof(MissionFileDesc, name), 64),
    DescAppendedGroup("lockobject", offsetof(Desc, lockobject), 100, offsetof(Desc, lockobjectCount), 4),
    DescCrc32("name", 0),
    DescAppendedGroup("checkpoint", offsetof(Desc, checkpoint), 32, offsetof(Desc, checkpointCount),
                      sizeof(MissionCheckpointDesc)),
    DescCrc32("marker", offsetof(MissionCheckpointDesc, marker)),
    DescCrc32("carmarker", offsetof(MissionCheckpointDesc, carmarker)),
    DescCrc32("airplanemarker", offsetof(MissionCheckpointDesc, airplanemarker)),
    DescCrc32("spline", offsetof(MissionCheckpointDesc, spline)),
    DescCrc32("savename", offsetof(MissionCheckpointDesc, savename)),
};

bool MissionDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kMissionDescTypeId), "mission", nullptr, nullptr, sizeof(Desc),
                               aMissionDescriptor, 43, nullptr) != 0;
}
