// The stream manager: world streaming around the listener. It comes with world
// streaming; until then none exists, and destroying it has nothing to delete.
//
// STANDIN for the stream manager (none exists yet).
#pragma once

class StreamMgr {
 public:
  static StreamMgr* mpMgr;  // null while no world streaming exists

  // Deletes the stream manager when there is one, sets mpMgr to null and
  // destroys the texture-animation and extra-light managers. Called by the
  // run loop on power-off.
  static void Destroy();
};
