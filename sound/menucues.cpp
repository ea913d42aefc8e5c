#include "sound/menucues.h"

#include <iterator>

#include "host/audio/audiokit.h"
#include "host/os.h"
#include "sound/soundmgr.h"

namespace Halvoran::Sound {

const char kMenuCuesPath[] = "global/hbm/menucues.fev";

namespace {

struct MenuCues {
  FMOD::EventProject* project = nullptr;
  bool refused = false;  // missing or unreadable: not asked for again
  FMOD::Event* playing[2] = {};
  u32 started[2] = {};
};
MenuCues sCues;

FMOD::EventSystem* Kit() {
  SoundMgr* mgr = SoundMgr::GetIfCreated();
  return mgr != nullptr ? mgr->GetEventSystem() : nullptr;
}

}  // namespace

bool MenuCues_Load() {
  if (sCues.project != nullptr) return true;
  FMOD::EventSystem* kit = Kit();
  if (kit == nullptr || sCues.refused) return false;
  const FMOD_RESULT result = kit->load(kMenuCuesPath, nullptr, &sCues.project);
  if (result != FMOD_OK) {
    sCues.project = nullptr;
    sCues.refused = true;
    // A disc may leave the cues out; a file that is there and does not load
    // is worth a line.
    if (result != FMOD_ERR_FILE_NOTFOUND) {
      OSReport("Home Button Menu: no sounds: %s could not be loaded (result %d)\n", kMenuCuesPath,
               static_cast<int>(result));
    }
    return false;
  }
  return true;
}

void MenuCues_Play(MenuCue cue) {
  const u32 index = static_cast<u32>(cue);
  if (sCues.project == nullptr || index >= std::size(sCues.playing)) return;
  FMOD::Event* event = nullptr;
  if (sCues.project->getEventByProjectID(index, FMOD_EVENT_DEFAULT, &event) != FMOD_OK || event == nullptr) return;
  if (event->start() != FMOD_OK) return;
  sCues.playing[index] = event;
  ++sCues.started[index];
}

u32 MenuCues_Started(MenuCue cue) {
  const u32 index = static_cast<u32>(cue);
  return index < std::size(sCues.started) ? sCues.started[index] : 0;
}

bool MenuCues_IsPlaying(MenuCue cue) {
  const u32 index = static_cast<u32>(cue);
  if (index >= std::size(sCues.playing) || sCues.playing[index] == nullptr) return false;
  // A handle the kit has reused answers with an error: the cue has ended.
  u32 state = 0;
  return sCues.playing[index]->getState(&state) == FMOD_OK && (state & FMOD_EVENT_STATE_PLAYING) != 0;
}

void MenuCues_Update() {
  if (sCues.project == nullptr) return;
  if (FMOD::EventSystem* kit = Kit()) kit->update();
}

void MenuCues_Release() {
  if (sCues.project != nullptr) sCues.project->release();
  sCues = MenuCues{};
}

}  // namespace Halvoran::Sound
