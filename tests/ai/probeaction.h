// A plan action for tests: it logs each call the plan makes to it
// ("name:to", "name:update", "name:from", "name:undo", "name:delete") and
// answers Update with a fixed result code.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "ai/actionbase.h"

namespace aitest {

inline std::vector<std::string>& ProbeLog() {
  static std::vector<std::string> log;
  return log;
}

// The log since the last call, its entries joined by spaces.
inline std::string TakeProbeLog() {
  std::string s;
  for (const std::string& e : ProbeLog()) s += (s.empty() ? "" : " ") + e;
  ProbeLog().clear();
  return s;
}

class Probe : public ActionBase {
 public:
  Probe(AiNpcVariables* vars, const char* name, int result) : ActionBase(vars), mnResult(result) {
    std::snprintf(mName, sizeof mName, "%s", name);
  }
  ~Probe() override { Log("delete"); }
  void SwitchTo(const AiPlanSharedData*) override { Log("to"); }
  void SwitchFrom(AiPlanSharedData*) override { Log("from"); }
  void Undo() override { Log("undo"); }
  int Update() override {
    Log("update");
    return mnResult;
  }
  void Log(const char* what) const { ProbeLog().push_back(std::string(mName) + ":" + what); }

  char mName[16];
  int mnResult;
};

}  // namespace aitest
