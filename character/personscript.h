// The script class "person": what mission and object scripts may do with a
// person's body. Every person's script table shares the one class table;
// scripts call the functions as methods (person:kill()) or by their global
// names (person_kill()).
#pragma once

#include "host/types.h"
#include "script/nativeargs.h"

class PersonSim;

namespace personscript {

// A native of the class: it runs only when the method's table names a live
// person. Argument 0 is the person's table; nArgs counts it.
using Native = void (*)(PersonSim* p, int nArgs, int retSlot);

// The argument helpers of the natives. An argument beyond nArgs reads as nil.
using VM::ArgIs;
using VM::ArgType;
// The value word read as an on/off switch: a Boolean's value, a number's
// non-zero, any other value's word (a missing one off).
bool ArgFlag(int nArgs, int slot);
// The message (exact text) goes to the script error log.
void Message(const char* text);
// Replaces a locked callback: a function is locked and stored, nil clears,
// any other value gives the message and changes nothing.
void SetCallback(VM::VMObject** slot, int nArgs, const char* message);

// The natives with more to them than a field (personscript_actions.cpp).
void PlayAnim(PersonSim* p, int nArgs, int retSlot);
void Freeze(PersonSim* p, int nArgs, int retSlot);
void FreezePose(PersonSim* p, int nArgs, int retSlot);
void JumpToDest(PersonSim* p, int nArgs, int retSlot);
void SetCurrentSpline(PersonSim* p, int nArgs, int retSlot);
void SwitchCharacter(PersonSim* p, int nArgs, int retSlot);
void SetScale(PersonSim* p, int nArgs, int retSlot);
void ChangeDesc(PersonSim* p, int nArgs, int retSlot);
void SetHairStyle(PersonSim* p, int nArgs, int retSlot);
// The things a person holds (personscript_items.cpp).
void SetHand(PersonSim* p, int nArgs, int retSlot);
void SetWeapon(PersonSim* p, int nArgs, int retSlot);
void GetWeapon(PersonSim* p, int nArgs, int retSlot);
void SetHintComponent(PersonSim* p, int nArgs, int retSlot);
void CancelHintComponent(PersonSim* p, int nArgs, int retSlot);
void SetHeadGear(PersonSim* p, int nArgs, int retSlot);
void RemoveHeadGear(PersonSim* p, int nArgs, int retSlot);
void AttachObject(PersonSim* p, int nArgs, int retSlot);
void DetachObject(PersonSim* p, int nArgs, int retSlot);

}  // namespace personscript

// Lets go of the class table (the script machine is going).
void PersonSim_DestroyTalmyrClass();
