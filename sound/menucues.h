// The Home Button Menu's own sounds: a click when the pointer or the d-pad
// moves onto a button and a chime when a button is chosen. They are events
// 0 and 1 of an event project of ours beside the menu's files
// ("global/hbm/menucues.fev"), and they play on the kit's channels beside the
// game's sound groups, which stay paused while the menu is open. A disc
// without the file has a silent menu. (The menu's files are read at start-up;
// this one only when the menu first opens, so a disc boots the same with or
// without it.)
//
// The project is loaded at the menu's first opening and kept for the next
// ones; it goes with the sound manager's kit (SoundMgr's destructor releases
// it first). Main thread only.
#pragma once

#include "host/types.h"

namespace Halvoran::Sound {

enum class MenuCue : u32 { Focus = 0, Choose = 1 };

extern const char kMenuCuesPath[];  // "global/hbm/menucues.fev"

// Loads the project once the sound manager's kit is up; true when it is
// loaded. A file that is missing or refused is not asked for again; one that
// is there but refused is reported.
bool MenuCues_Load();
// Starts the cue (nothing when the project is not loaded).
void MenuCues_Play(MenuCue cue);
// True while the cue last started still sounds.
bool MenuCues_IsPlaying(MenuCue cue);
// How often the cue has started since the project was loaded.
u32 MenuCues_Started(MenuCue cue);
// The kit's update, which ends finished cues (and moves a fixed-step null
// output on): the menu stops the game's frame, and with it the sound
// manager's update.
void MenuCues_Update();
// Stops the cues and frees the project; the next load reads it again.
void MenuCues_Release();

}  // namespace Halvoran::Sound
