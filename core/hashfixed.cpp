/*
 * Maps u32 keys to pointers through chained buckets whose nodes come from a pool of fixed size,
 * allocated once by HashFixed_New. Insert takes a node from the pool, and Unlink and Flush give
 * nodes back, so the pool's used count and the table's numEntries move together. New nodes go in
 * at the head of their bucket, which is why a search meets the newest node of a key first.
 */
#include "core/hashfixed.h"

#include <cstdint>
#include <new>

#include "core/snipheap.h"
#include "core/sniphash.h"

using host::ArenaRef;
using NodeRef = ArenaRef<HashFixedNode>;

namespace {

NodeRef* BucketOf(const HashFixed* table, u32 key) { return table->buckets.get() + key % table->numBuckets; }

// Slots below used are null and slots from used upward hold the free nodes. With numNodes 2, the
// third take finds used at 2 and returns null.
HashFixedNode* TakeNode(HashFixedPool* pool) {
  if (pool->used >= pool->numNodes) return nullptr;
  NodeRef* slot = pool->stack.get() + pool->used;
  HashFixedNode* node = slot->get();
  slot->set(nullptr);
  ++pool->used;
  return node;
}

// Nodes may come back in any order: each fills the highest emptied slot and is the next one taken.
void GiveNode(HashFixedPool* pool, HashFixedNode* node) {
  --pool->used;
  pool->stack.get()[pool->used].set(node);
}

// Unlinks the newest node of the key (with the value, when matchValue) and
// gives it back; returns its value through value. 1 when found.
int Unlink(HashFixed* table, u32 key, bool matchValue, void* match, void** value) {
  // link is the reference that leads to the node, either the bucket head or a next field, so
  // removing the first node needs no separate case.
  for (NodeRef* link = BucketOf(table, key); *link; link = &link->get()->next) {
    HashFixedNode* node = link->get();
    if (node->key != key || (matchValue && node->value != match)) continue;
    *link = node->next;
    if (value != nullptr) *value = node->value;
    node->next.set(nullptr);
    GiveNode(table->pool.get(), node);
    --table->numEntries;
    return 1;
  }
  return 0;
}

void* AllocArray(u64 bytes) {
  if (bytes == 0) bytes = 4;  // a pool of no nodes still gets distinct blocks
  // Sizes arrive in 64 bits, so an oversized request fails here instead of wrapping to a small
  // block.
  return bytes <= UINT32_MAX ? _Mem_Alloc(static_cast<u32>(bytes)) : nullptr;
}

void FreeIfAny(void* p) {
  if (p != nullptr) Mem_Free(p);
}

}  // namespace

HashFixed* HashFixed_New(u32 buckets, u32 nodes) {
  if (buckets == 0) buckets = 1;  // a key modulo 0 has no bucket
  // The bucket heads lie in the same block, straight after the table, and are released with it.
  auto* table = static_cast<HashFixed*>(AllocArray(sizeof(HashFixed) + static_cast<u64>(buckets) * sizeof(NodeRef)));
  auto* pool = static_cast<HashFixedPool*>(AllocArray(sizeof(HashFixedPool)));
  auto* stack = static_cast<NodeRef*>(AllocArray(static_cast<u64>(nodes) * sizeof(NodeRef)));
  auto* storage = static_cast<HashFixedNode*>(AllocArray(static_cast<u64>(nodes) * sizeof(HashFixedNode)));
  // All four allocations are tried before this test, so whichever of them succeeded are released
  // together.
  if (table == nullptr || pool == nullptr || stack == nullptr || storage == nullptr) {
    FreeIfAny(storage);
    FreeIfAny(stack);
    FreeIfAny(pool);
    FreeIfAny(table);
    return nullptr;
  }

  for (u32 i = 0; i < nodes; ++i) {
    new (&storage[i]) HashFixedNode{NodeRef(), 0, nullptr};
    new (&stack[i]) NodeRef(&storage[i]);
  }
  pool->numNodes = nodes;
  pool->used = 0;
  pool->stack.set(stack);
  pool->nodes.set(storage);

  auto* heads = reinterpret_cast<NodeRef*>(table + 1);
  for (u32 b = 0; b < buckets; ++b) new (&heads[b]) NodeRef();
  table->flags = 0;
  table->numBuckets = buckets;
  table->numEntries = 0;
  table->buckets.set(heads);
  table->pool.set(pool);
  return table;
}

void HashFixed_DuplicatesEnable(HashFixed* table) { table->flags |= HASH_FLAG_DUPLICATES; }

void HashFixed_Insert(HashFixed* table, u32 key, void* value) {
  NodeRef* bucket = BucketOf(table, key);
  // Replacing a value in place takes no node, so it works even when the pool is used up.
  if (!(table->flags & HASH_FLAG_DUPLICATES)) {
    for (HashFixedNode* n = bucket->get(); n != nullptr; n = n->next.get()) {
      if (n->key == key) {
        n->value = value;
        return;
      }
    }
  }
  HashFixedNode* node = TakeNode(table->pool.get());
  // With the pool used up the table stays as it was, and the caller gets no result to tell it so.
  if (node == nullptr) return;
  node->next = *bucket;
  node->key = key;
  node->value = value;
  bucket->set(node);
  ++table->numEntries;
}

// A null result means either that the key is absent or that null was stored under it.
void* HashFixed_Find(const HashFixed* table, u32 key) {
  for (HashFixedNode* n = BucketOf(table, key)->get(); n != nullptr; n = n->next.get()) {
    if (n->key == key) return n->value;
  }
  return nullptr;
}

// Values come newest first; when the result equals max, older matches may remain.
u32 HashFixed_FindAll(const HashFixed* table, u32 key, void** out, u32 max) {
  u32 found = 0;
  for (HashFixedNode* n = BucketOf(table, key)->get(); n != nullptr && found < max; n = n->next.get()) {
    if (n->key == key) out[found++] = n->value;
  }
  return found;
}

int HashFixed_Remove(HashFixed* table, u32 key) { return Unlink(table, key, false, nullptr, nullptr); }

int HashFixed_Remove1(HashFixed* table, u32 key, void** value) { return Unlink(table, key, false, nullptr, value); }

int HashFixed_RemoveSpecific(HashFixed* table, u32 key, void* value) {
  return Unlink(table, key, true, value, nullptr);
}

void HashFixed_Flush(HashFixed* table) {
  HashFixedPool* pool = table->pool.get();
  NodeRef* heads = table->buckets.get();
  for (u32 b = 0; b < table->numBuckets; ++b) {
    HashFixedNode* n = heads[b].get();
    while (n != nullptr) {
      HashFixedNode* next = n->next.get();
      n->next.set(nullptr);
      GiveNode(pool, n);
      n = next;
    }
    heads[b].set(nullptr);
  }
  table->numEntries = 0;
}

void HashFixed_Delete(HashFixed* table) {
  if (table == nullptr) return;
  HashFixed_Flush(table);
  HashFixedPool* pool = table->pool.get();
  // The pool record holds the references to both arrays, so it is freed after them.
  Mem_Free(pool->stack.get());
  Mem_Free(pool->nodes.get());
  Mem_Free(pool);
  Mem_Free(table);
}

u32 HashFixed_NumEntries(const HashFixed* table) { return table->numEntries; }

void HashFixed_Call(HashFixed* table, HashFixedCallback fn, void* user) {
  NodeRef* heads = table->buckets.get();
  for (u32 b = 0; b < table->numBuckets; ++b) {
    HashFixedNode* n = heads[b].get();
    while (n != nullptr) {
      // Read before the call: if fn removes this node, its next is cleared and the walk would stop
      // here.
      HashFixedNode* next = n->next.get();
      fn(table, n->key, n->value, user);
      n = next;
    }
  }
}
