/*
 * Samples the game root, the mission, its manager, the Home Button Menu, the subtitles and the
 * countdown into one text line a frame, and writes that line only when it differs from the last
 * one written. MissionTrace_Open closes any earlier trace first, so a second open does not leave a
 * file behind. Until a file is open, MissionTrace_Frame does nothing.
 */
#include "game/missiontrace.h"

#include <cstdio>
#include <cstring>

#include "core/crc32.h"
#include "core/wii_hbm.h"
#include "game/boot_all.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "game/tracefile.h"
#include "game/utgame.h"
#include "script/dscriptmgr.h"
#include "ui/subtitlemgr.h"

namespace {

std::FILE* sMissionFile = nullptr;
char sLast[192] = {};

// Serialises the table with DScriptMgr::SaveTable and hashes only the bytes it reports as used.
// Gives 0 without a mission, a script VM or a save table.
u32 SavedTableCrc(Mission* m) {
  VM::VMObject* save = m != nullptr && VM::IsCreated() ? m->SubTable(MissionIds::kSave) : nullptr;
  if (save == nullptr) return 0;
  char bytes[Mission::kSavedTableBytes] = {};
  const int used = DScriptMgr::SaveTable(save, bytes, sizeof bytes);
  return Halvoran::Crc32(bytes, static_cast<u32>(used), false).Value();
}

}  // namespace

bool MissionTrace_Open(const char* path) {
  MissionTrace_Close();
  sMissionFile = TraceFile_Open(path);
  // No sampled line is empty, so the first frame of a new trace is written even if it matches the
  // end of the previous one.
  sLast[0] = 0;
  return sMissionFile != nullptr;
}

bool MissionTrace_Close() {
  const bool written = TraceFile_Close(sMissionFile, "mission");
  return written;
}

void MissionTrace_Frame(const UTGame& root) {
  if (sMissionFile == nullptr) return;
  Mission* m = MissionMgr::GetCurrentMission();
  const MissionMgr* mgr = MissionMgr::mpMgr;
  const int* checks = root.GetControllerChecks();
  const HBMmgr* hbm = HBMmgr::mpMgr;
  // 1 while disabled is zero, 0 otherwise, and -1 without a manager.
  const int homeMenu = hbm != nullptr ? (hbm->disabled == 0 ? 1 : 0) : -1;
  const SubtitleMgr* subtitles = SubtitleMgr::mpMgr;
  const int subtitle = subtitles != nullptr ? subtitles->GetCurrentLine() : -1;
  // Which line it is: the CRC-32 of its text, so that a trace tells one
  // string's lines from another's.
  const bool shown = subtitle >= 0 && subtitle < subtitles->GetNumLines();
  // Without a subtitle manager the line is -1, so the range test fails before the null pointer is
  // used.
  const u32 subtitleText = shown ? Halvoran::Crc32(subtitles->GetLine(subtitle).text).Value() : 0;
  // The seconds a running countdown has left, "-" while none runs.
  char countdown[24] = "-";
  // Two decimals also decide how often a line is written: 12.344 and 12.341 both give 12.34 and
  // count as no change.
  if (mgr != nullptr && mgr->mbCountdownRunning != 0)
    std::snprintf(countdown, sizeof countdown, "%.2f", static_cast<double>(mgr->mfCountdownTime));
  char line[192];
  std::snprintf(line, sizeof line, "%u %u %08X %d %d %d %08X %d %d%d%d%d %.2f %d %08X %s %d %d", root.GetState(),
                root.GetStateStep(), m != nullptr ? m->mnId : 0u, m != nullptr ? m->mnState : -1,
                mgr != nullptr ? mgr->mnState : -1, m != nullptr ? m->mnCheckpoint : -1, SavedTableCrc(m), homeMenu,
                checks[0] != 0, checks[1] != 0, checks[2] != 0, checks[3] != 0,
                static_cast<double>(GameState::VolumeBgm()), subtitle, subtitleText, countdown,
                hbm != nullptr ? hbm->openCount : 0, hbm != nullptr ? hbm->refusedCount : 0);
  // The frame number is added only when writing; inside the compared text it would make every
  // frame differ.
  if (std::strcmp(line, sLast) == 0) return;
  std::memcpy(sLast, line, sizeof sLast);
  std::fprintf(sMissionFile, "%u %s\n", Brontavel_FramesRun() + 1, line);
  std::fflush(sMissionFile);
}
