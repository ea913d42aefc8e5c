#include "character/personsim.h"

VM::VMObject* PersonSim::spTalmyrClass = nullptr;

// The record's members start at their creation values; the manager's pooled
// persons stay inactive until creation.
PersonSim::PersonSim() { mbActive = 0; }

PersonSim::~PersonSim() = default;

bool PersonSim::IsTalmyrType(int typeId) { return typeId == kTalmyrTypeId || TalmyrObject::IsTalmyrType(typeId); }

void PersonSim::ResetForCreate() { static_cast<PersonSimFields&>(*this) = PersonSimFields{}; }
