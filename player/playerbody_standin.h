// STANDIN for the body operations and the voice-over manager that the
// player's script functions drive and that are not built yet: items
// equipped and dropped, attaching to objects, the animation table, balance,
// the flashlight halo, the jar flag and voice-over lines. Each records its
// call (core/standincalls.h) and changes nothing of the body; equipping
// answers "nothing was in hand" and the jar is never out.
#pragma once

#include "host/types.h"

class PersonSim;
class ComponentContainer;
namespace VM {
struct VMObject;
}

// What the body holds afterwards: 1 when something is in hand.
int PlayerBody_ItemEquip(PersonSim* body, u32 itemId, ComponentContainer* object);
void PlayerBody_Attach(PersonSim* body, ComponentContainer* object, int useOrientation, int useVelocity);
void PlayerBody_Detach(PersonSim* body);
void PlayerBody_SetAnimTable(PersonSim* body, u32 animTable);
void PlayerBody_Balance(PersonSim* body, float speed, u32 spline, int struggle, VM::VMObject* startHanging,
                        VM::VMObject* startStruggling, VM::VMObject* failAnimDone);
void PlayerBody_StopBalance(PersonSim* body);
void PlayerBody_SetBalanceStruggleFinished(PersonSim* body, int finished);
void PlayerBody_SetBalancePos(PersonSim* body, float pos);
void PlayerBody_SetBalanceUserAnim(PersonSim* body, u32 anim);
void PlayerBody_SetFlashlightHalo(PersonSim* body, float meter);
bool PlayerBody_IsJarOut(const PersonSim* body);
// Voice-over lines at the player's position, spoken by the player.
void PlayerVo_Play(VM::VMObject* lookup, u32 line, VM::VMObject* done, int positional, bool queue);
void PlayerVo_FlushAndStop();
