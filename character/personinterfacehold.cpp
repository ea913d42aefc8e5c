// Whether an interface holds a player's person this frame: a menu or a save
// dialog takes the controls, also in the frame it closes, which the world
// plays with the player still held. The modes that move the body by
// themselves (the balance, the ledge) ask it to stand where they are.
#include "character/personsim.h"

namespace {

PersonControlsHeldHook sControlsHeld = nullptr;

}  // namespace

void PersonSim_SetControlsHeldHook(PersonControlsHeldHook hook) { sControlsHeld = hook; }

bool PersonSim::IsPlayerHeldByInterface() const { return mnPlayer > 0 && sControlsHeld != nullptr && sControlsHeld(); }
