/*
 * Exercises an intrusive doubly linked list and a fixed-capacity ring queue through both their
 * calls and their raw fields. The list cases relink nodes embedded in Item and compare the ids met
 * by walking in either direction. The queue cases need the core heaps set up before Queue_New.
 * They read the contents back with Drain, which empties the queue, so checks on a filled queue
 * come before it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/node.h"
#include "core/snipheap.h"
#include "core/snipqueue.h"

namespace {

// ---- Lists ----

struct Item {
  // Has to stay the first member: the walks cast a Node_t pointer straight to Item, which holds
  // only at offset 0.
  Node_t link;
  int id;
};

std::vector<int> Walk(List_t* list) {
  std::vector<int> ids;
  // The end node list.back is the one with a null next, so the loop stops before casting it to an
  // Item. In an empty list the head is already that node.
  for (Node_t* n = List_Head(list); n->next != nullptr; n = n->next) ids.push_back(reinterpret_cast<Item*>(n)->id);
  return ids;
}

TEST(List, EmptyListHasNoNodesToWalk) {
  List_t list;
  List_Init(&list);
  EXPECT_TRUE(List_IsEmpty(&list));
  EXPECT_EQ(List_Head(&list), &list.back);
  EXPECT_EQ(list.back.prev, &list.front);
  EXPECT_TRUE(Walk(&list).empty());
}

TEST(List, AddTailRemoveAndInsertBeforeKeepTheLinksConsistent) {
  List_t list;
  List_Init(&list);
  Item items[5] = {{{}, 0}, {{}, 1}, {{}, 2}, {{}, 3}, {{}, 4}};
  for (int i = 0; i < 3; ++i) List_AddTail(&list, &items[i].link);
  EXPECT_EQ(Walk(&list), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(items[0].link.prev, &list.front);
  EXPECT_EQ(items[2].link.next, &list.back);

  Node_Remove(&items[1].link);
  EXPECT_EQ(items[1].link.next, nullptr);
  EXPECT_EQ(items[1].link.prev, nullptr);
  Node_Remove(&items[1].link);  // in no list: left alone
  EXPECT_EQ(Walk(&list), (std::vector<int>{0, 2}));

  Node_InsertBefore(&items[0].link, &items[3].link);  // new first
  Node_InsertBefore(&items[2].link, &items[1].link);  // middle
  // The end node takes part in links like any other, so inserting before it appends.
  Node_InsertBefore(&list.back, &items[4].link);      // new last
  EXPECT_EQ(Walk(&list), (std::vector<int>{3, 0, 1, 2, 4}));

  // Walking backwards from the last node meets the same nodes.
  std::vector<int> backwards;
  for (Node_t* n = list.back.prev; n->prev != nullptr; n = n->prev) backwards.push_back(reinterpret_cast<Item*>(n)->id);
  EXPECT_EQ(backwards, (std::vector<int>{4, 2, 1, 0, 3}));

  // Array order unlinks 0, 1 and 2 from the middle, then 3 from the front and 4 as the sole node.
  for (Item& item : items) Node_Remove(&item.link);
  EXPECT_TRUE(List_IsEmpty(&list));
}

// ---- Queue ----

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override { Mem_InitCoreHeaps(); }

  static std::vector<int> Drain(Queue* q) {
    std::vector<int> out;
    int v;
    while (Queue_Get(q, &v)) out.push_back(v);
    return out;
  }
};

TEST_F(QueueTest, FullQueueRefusesAndThePutAfterAGetWrapsToTheStart) {
  Queue* q = Queue_New(2, sizeof(int));
  ASSERT_NE(q, nullptr);
  int a = 1, b = 2, c = 3, out = 0;
  EXPECT_EQ(Queue_Get(q, &out), 0);
  EXPECT_EQ(Queue_Put(q, &a), 1);
  EXPECT_EQ(Queue_Put(q, &b), 1);
  EXPECT_EQ(Queue_Put(q, &c), 0);
  EXPECT_EQ(Queue_Get(q, &out), 1);
  EXPECT_EQ(out, 1);
  // Two puts into two slots bring the write position round to the start, the slot the get has just
  // freed. So c lands there and becomes entry 1, behind b.
  EXPECT_EQ(q->tail, q->start);
  EXPECT_EQ(Queue_Put(q, &c), 1);
  EXPECT_EQ(Queue_PeekEntry(q, 1), q->start);
  EXPECT_EQ(Drain(q), (std::vector<int>{2, 3}));
  Queue_Delete(q);
}

TEST_F(QueueTest, DeleteEntryKeepsTheOrderOfTheRestAlsoAcrossTheWrap) {
  struct Case {
    int gets;          // entries taken before the wrap-around puts
    std::vector<int> puts;
    int deleted;       // n of Queue_DeleteEntry
    std::vector<int> expected;
  };
  const Case cases[] = {
      {0, {1, 2, 3}, 0, {2, 3}},  // full: the tail is at the start and moves back to the end
      {0, {1, 2, 3}, 2, {1, 2}},
      {2, {1, 2, 3, 4, 5}, 0, {4, 5}},  // 3 sits at the end, 4 and 5 wrapped
      {2, {1, 2, 3, 4, 5}, 1, {3, 5}},
      {1, {1, 2, 3, 4}, 0, {3, 4}},
  };
  for (const Case& c : cases) {
    Queue* q = Queue_New(3, sizeof(int));
    ASSERT_NE(q, nullptr);
    size_t put = 0;
    // Fills at most the three slots; the remaining puts wait until the gets have made room. With 2
    // gets and 5 puts, 1 and 2 leave, 3 stays in the last slot, and 4 and 5 take the first two.
    for (; put < 3 && put < c.puts.size(); ++put) Queue_Put(q, &c.puts[put]);
    int out;
    for (int g = 0; g < c.gets; ++g) Queue_Get(q, &out);
    for (; put < c.puts.size(); ++put) Queue_Put(q, &c.puts[put]);
    // Entries count from the oldest. Every case holds three here, so the next put succeeds only if
    // the deletion really freed a slot.
    Queue_DeleteEntry(q, c.deleted);
    // The freed slot is the next one written.
    int extra = 99;
    EXPECT_EQ(Queue_Put(q, &extra), 1);
    std::vector<int> expected = c.expected;
    expected.push_back(99);
    EXPECT_EQ(Drain(q), expected) << "deleted " << c.deleted << " after " << c.gets << " gets";
    Queue_Delete(q);
  }
}

TEST_F(QueueTest, PeekAndDeleteOutsideTheEntriesDoNothing) {
  Queue* q = Queue_New(4, sizeof(int));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(Queue_PeekEntry(q, 0), nullptr);
  Queue_DeleteEntry(q, 0);
  EXPECT_EQ(q->count, 0);
  int a = 7, b = 8;
  Queue_Put(q, &a);
  Queue_Put(q, &b);
  EXPECT_EQ(*static_cast<int*>(Queue_PeekEntry(q, 1)), 8);
  // Two entries make 0 and 1 the valid numbers. 2 and 3 lie within the capacity of 4 but past the
  // count, which is the limit that matters.
  for (int n : {-1, 2, 3, 100}) {
    EXPECT_EQ(Queue_PeekEntry(q, n), nullptr) << n;
    Queue_DeleteEntry(q, n);
  }
  EXPECT_EQ(Drain(q), (std::vector<int>{7, 8}));
  Queue_Flush(q);
  EXPECT_EQ(q->head, q->start);
  Queue_Delete(q);
}

TEST_F(QueueTest, NewGivesNullWithoutMemory) {
  // The first Queue_New uses up this failure, so the second null comes from the zero entry size.
  Mem_FailAllocation(1);
  EXPECT_EQ(Queue_New(4, 16), nullptr);
  EXPECT_EQ(Queue_New(4, 0), nullptr);
}

}  // namespace
