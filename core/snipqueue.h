// A ring of fixed-size entries in one heap block: the header, then the entries.
#pragma once

#include "host/types.h"

struct Queue {
  int count;       // entries held
  u8* head;        // read position: the oldest entry
  u8* tail;        // write position: where the next entry goes
  int entrySize;   // bytes per entry
  int capacity;    // entries the ring holds
  u8* start;       // first entry slot
  u8* end;         // one past the last entry slot
};

// A queue of capacity entries of entrySize bytes, or null when there is no
// memory (or capacity is negative or entrySize below 1).
Queue* Queue_New(int capacity, int entrySize);
void Queue_Delete(Queue* queue);
// Empties the queue.
void Queue_Flush(Queue* queue);

// Copies the entry in at the tail; 0 when the queue is full, else 1.
int Queue_Put(Queue* queue, const void* entry);
// Copies the oldest entry out and removes it; 0 when the queue is empty, else 1.
int Queue_Get(Queue* queue, void* out);

// The n-th entry from the head (0 = the oldest), or null when n is not below
// the count.
void* Queue_PeekEntry(const Queue* queue, int n);
// Removes the n-th entry from the head, keeping the order of the others;
// nothing when n is not below the count.
void Queue_DeleteEntry(Queue* queue, int n);
