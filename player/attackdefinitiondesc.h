// The descriptor type "attackdefinition" (character/attackdefinition.h holds
// the record): its 27 rows, and the text form of its trigger buttons, which
// are the input manager's button names ("btn_2|dir_up").
#pragma once

#include <cstddef>

// Registers the type; true when done.
bool AttackDefinitionDesc_Register();

// The button mask of names separated by '|', ',' or blanks (case ignored,
// unknown names ignored).
int AttackDefinitionBitField_ParseBitFieldStr(const char* text);
// The names of the set bits joined by '|', into out of outSize bytes.
void AttackDefinitionBitField_ParseBitFieldToStr(int bits, char* out, size_t outSize);
