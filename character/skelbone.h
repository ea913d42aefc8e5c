// Bone types and marker types: the names behind the type of every skeleton
// bone (its index in apzSkelBoneNames) and the name ids of marker types.
#pragma once

#include "host/types.h"

constexpr int SKELBONE_NUM_TYPES = 239;
// Room for the longest bone name and its terminator.
constexpr int SKELBONE_NAME_SIZE = 16;

extern const char* const apzSkelBoneNames[SKELBONE_NUM_TYPES];

// The type of an exact (case-sensitive, lower-case) bone name, or -1.
int SkelBone_StringToType(const char* name);
// Copies the name of a type into out (SKELBONE_NAME_SIZE bytes); a type
// outside the table gives the empty string.
void SkelBone_TypeToString2(int type, char* out);
// The bone-types hash of skeletons and skeletal animations: equal for equal
// ordered lists of bone types (the CRC-32 of the types as big-endian u16s).
u32 SkelBone_TypesHash(const u16* types, u32 count);

// The marker type of a marker name id, or 0 for an id that names none.
// Marker types come in groups of 32 (33-41, 65-66, 97-98, 129-137).
int SkelMarker_GetSkelMarker(u32 id);
