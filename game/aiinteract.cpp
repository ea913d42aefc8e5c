/*
 * Fills one constant table with three plain functions and hands its address to the AI code, so
 * control enters here through pointers. Two of them turn a container id into its component first.
 */
#include "game/aiinteract.h"

#include "ai/aiinteracthooks.h"
#include "character/personsim.h"
#include "components/interactcomponent.h"
#include "entity/componentcontainer.h"
#include "entity/componentcontainermgr.h"
#include "stream/citymgrpub.h"

namespace {

InteractComponent* InteractOf(u32 containerId) {
  ComponentContainer* c = ComponentContainerMgr::FindContainer(containerId);
  return c != nullptr ? static_cast<InteractComponent*>(c->GetComponentByType(InteractComponent::kType)) : nullptr;
}

int HasCity() { return CityMgrPub_GetCityMgr() != nullptr ? 1 : 0; }

int AnimPos(u32 containerId, const PersonSim*, V_t* pos) {
  InteractComponent* point = InteractOf(containerId);
  if (point == nullptr) return 0;
  V_t facing;
  point->GetAnimPos(pos, &facing);
  return 1;
}

// Returns -1 when the container or its component is not found, 0 when the point is off, and 1
// after the body has been told to use it in the mode its parameters give.
int Use(u32 containerId, PersonSim* body) {
  InteractComponent* point = InteractOf(containerId);
  if (point == nullptr) return -1;
  if (!point->IsOn()) return 0;
  body->UseInteractComponent(point, static_cast<int>(point->mParams.interactmode.get()));
  return 1;
}

const AiInteractHooks kHooks = {HasCity, AnimPos, Use};

}  // namespace

void Game_InstallAiInteractHooks() { Ai_SetInteractHooks(&kHooks); }
