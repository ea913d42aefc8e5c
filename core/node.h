// Intrusive doubly linked lists with sentinel ends.
//
// A list has two sentinel nodes: `front` (whose next is the first node and whose
// prev is always null) and `back` (whose next is always null and whose prev is
// the last node). So every real node has a non-null next and prev, and linking
// needs no special cases. An empty list's front.next is &back and back.prev is
// &front.
//
// Walking: start at List_Head and go on while the node's next is non-null; the
// back sentinel ends the walk.
//
//   for (Node_t* n = List_Head(list); n->next != nullptr; n = n->next) ...
//
// A node is in a list while its next is non-null.
#pragma once

struct Node_t {
  Node_t* next;
  Node_t* prev;
};

struct List_t {
  Node_t front;  // front.next: the first node; front.prev: always null
  Node_t back;   // back.next: always null; back.prev: the last node
};

// Makes the list empty (its nodes are not touched).
void List_Init(List_t* list);

// The first node, or the back sentinel of an empty list (whose next is null).
inline Node_t* List_Head(List_t* list) { return list->front.next; }
inline bool List_IsEmpty(const List_t* list) { return list->front.next == &list->back; }

// The node becomes the last of the list.
void List_AddTail(List_t* list, Node_t* node);

// The node becomes the first of the list.
void List_AddHead(List_t* list, Node_t* node);

// Links node between `before` and before's prev. `before` may be a list's back
// sentinel (the node then becomes the last).
void Node_InsertBefore(Node_t* before, Node_t* node);

// Unlinks the node and sets its next and prev to null; a node in no list
// (next null) is left alone.
void Node_Remove(Node_t* node);
