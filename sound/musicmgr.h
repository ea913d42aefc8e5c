// The music manager, as far as the sound manager needs it.
//
// STANDIN for MusicMgr (the music state machine, its emitters, queue, fades
// and playlist): not built yet; there is no music to stop.
#pragma once

class MusicMgr {
 public:
  // Stops and releases the music emitters; with reset also forgets the music
  // state. Nothing to do while no music plays.
  static void Flush(int reset);
};
