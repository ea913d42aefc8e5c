// The lock-on manager: the target the player locks on to.
// STANDIN for the lock-on manager: records its life calls.
#pragma once

class LockOnMgr {
 public:
  static void Create();
  static void Destroy();
};
