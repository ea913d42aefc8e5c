/*
 * Writes the state of chain and hinge joints to a text file, one line per joint and frame. Opening
 * sets the shared file pointer, and the frame call does nothing while it is null.
 */
#include "game/jointtrace.h"

#include <cstdio>

#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "game/boot_all.h"
#include "game/tracefile.h"
#include "physics/physicalchaincomponent.h"
#include "physics/physicalhingecomponent.h"

namespace {
std::FILE *sJointFile = nullptr;
constexpr int kMaxJoints = 64;

void JointLine(const Component *joint, char kind, bool held) {
  const ComponentContainer *owner = joint->GetOwner();
  // A joint without a container has no id or position to write, so it gets no line.
  if (owner == nullptr)
    return;
  const Mtx_t &world = owner->mWorld;
  std::fprintf(sJointFile, "%u %08X %c %d %.3f %.3f %.3f %.4f %.4f %.4f\n",
               Brontavel_FramesRun() + 1, owner->mvId, kind, held ? 1 : 0,
               world.m[3][0], world.m[3][1], world.m[3][2], world.m[0][0],
               world.m[0][1], world.m[0][2]);
}
} // namespace

bool JointTrace_Open(const char *path) {
  JointTrace_Close();
  sJointFile = TraceFile_Open(path);
  return sJointFile != nullptr;
}

bool JointTrace_Close() {
  return TraceFile_Close(sJointFile, "joint");
}

void JointTrace_Frame() {
  if (sJointFile == nullptr || ComponentContainerMgr::mpMgr == nullptr)
    return;
  // Holds one kind at a time: the chain lines are written before the hinges reuse it, so the limit
  // of 64 is per kind.
  Component *found[kMaxJoints];
  int n = ComponentContainerMgr::GetAllComponentsByType(
      PhysicalChainComponent::kType, found, kMaxJoints);
  for (int i = 0; i < n; ++i)
    JointLine(found[i], 'c',
              static_cast<PhysicalChainComponent *>(found[i])->GetChain() !=
                  nullptr);
  n = ComponentContainerMgr::GetAllComponentsByType(
      PhysicalHingeComponent::kType, found, kMaxJoints);
  for (int i = 0; i < n; ++i)
    JointLine(
        found[i], 'h',
        static_cast<PhysicalHingeComponent *>(found[i])->GetConstraint() !=
            nullptr);
  // Flushed each frame so that the lines survive a run that ends abruptly.
  std::fflush(sJointFile);
}
