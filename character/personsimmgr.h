// The person simulation manager: the pools of live persons.
// STANDIN for the person simulation manager: records its life calls.
#pragma once

class PersonSimMgr {
 public:
  static void Create();
  static void Destroy();
  static void Restart();
};
