// A growable array of fixed-size elements, stored 16-byte aligned in the
// current heap. It grows by 10 elements when an add finds it full.
#pragma once

#include "host/types.h"

struct DynArray {
  int elementSize;
  int capacity;  // elements the storage holds
  int count;     // elements stored
  u8* data;      // null until the first growth
};

// An empty array (no storage), or null when there is no memory.
DynArray* DynArray_New(int elementSize);
// Frees the storage and the array.
void DynArray_Delete(DynArray* array);
// Frees the storage; capacity and count become 0.
void DynArray_Flush(DynArray* array);
// Sets the count to 0 and keeps the storage.
void DynArray_Empty(DynArray* array);

int DynArray_NumElements(const DynArray* array);
// The address of element i, or null when i is outside 0 to count - 1.
void* DynArray_Element(const DynArray* array, int i);

// Room for n more elements: new storage, the old elements copied. 1 on
// success; 0 when out of memory or n < 1 (the array is unchanged).
int DynArray_Grow(DynArray* array, int n);
// Appends a copy of the element, growing by 10 when full; 0 when that failed.
int DynArray_Add(DynArray* array, const void* element);
// Removes element i by moving the last element into its place: the order of
// the others is not kept. Nothing for i outside 0 to count - 1.
void DynArray_Remove(DynArray* array, int i);
// Sorts the elements with qsort and the given three-way comparison.
void DynArray_Sort(DynArray* array, int (*compare)(const void*, const void*));
