/*
 * Links and unlinks nodes in place, allocating nothing; both add functions go through
 * Node_InsertBefore.
 */
#include "core/node.h"

void List_Init(List_t* list) {
  list->front.next = &list->back;
  list->front.prev = nullptr;
  list->back.next = nullptr;
  list->back.prev = &list->front;
}

void List_AddTail(List_t* list, Node_t* node) { Node_InsertBefore(&list->back, node); }

void List_AddHead(List_t* list, Node_t* node) { Node_InsertBefore(list->front.next, node); }

// The node must be in no list: its old links are overwritten, and former neighbours would still
// point at it.
void Node_InsertBefore(Node_t* before, Node_t* node) {
  Node_t* prev = before->prev;
  node->next = before;
  node->prev = prev;
  prev->next = node;
  before->prev = node;
}

void Node_Remove(Node_t* node) {
  if (node->next == nullptr) return;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = nullptr;
  node->prev = nullptr;
}
