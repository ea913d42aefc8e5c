// Bit fields named by lists of names: bit i is the name at index i.
#pragma once

#include <cstddef>

// The bits of the names that the text lists. Words are separated by '|', ','
// and blanks; a word sets the bit of the first of the count names it equals
// (case ignored); unknown words are ignored. Only names 0 to 31 have a bit.
int ParseBitField(const char* text, const char** names, int count);

// The bits of the values: each sets the bit of the index of the first equal
// entry of the table (indices 0 to 31); values not in the table set nothing.
int ParseBitField(const int* values, int nValues, const int* table, int count);

// Writes the names of the set bits among 0 to count - 1, in index order and
// joined by "|" (empty when none is set). Bits without a name are skipped.
// The caller provides room for every name of the table.
void BitField2String(int bits, char* out, const char** names, int count);
// The same into a buffer of outSize bytes: stops before the name that would
// not fit, and always terminates (when outSize > 0).
void BitField2String(int bits, char* out, size_t outSize, const char** names, int count);
