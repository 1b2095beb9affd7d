// Intrusive doubly linked lists of the object system: a node lives inside
// its owner (an object, a player, a search record), so moving an object
// between lists relinks nodes and never allocates.
#pragma once

struct ObjectListNode {
  ObjectListNode* next = nullptr;
  ObjectListNode* prev = nullptr;
  void* owner = nullptr;  // null for the sentinels and walking cursors

  bool Linked() const { return next != nullptr; }
  // Takes the node out of whatever list holds it; a node in no list stays so.
  void Unlink() {
    if (prev) prev->next = next;
    if (next) next->prev = prev;
    next = prev = nullptr;
  }
  // Links the node right after other.
  void InsertAfter(ObjectListNode* other) {
    next = other->next;
    prev = other;
    other->next->prev = this;
    other->next = this;
  }
  void InsertBefore(ObjectListNode* other) { InsertAfter(other->prev); }
};

// A head sentinel (previous null) and a tail sentinel (next null); a node is
// the tail exactly when its next is null.
struct ObjectList {
  ObjectListNode head;
  ObjectListNode tail;

  constexpr ObjectList() {
    head.next = &tail;
    tail.prev = &head;
  }
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;

  bool Empty() const { return head.next == &tail; }
  // The first node, or null when the list is empty.
  ObjectListNode* First() const { return Empty() ? nullptr : head.next; }
  void Append(ObjectListNode* node) {
    node->Unlink();
    node->InsertBefore(&tail);
  }
  void Prepend(ObjectListNode* node) {
    node->Unlink();
    node->InsertAfter(&head);
  }
};

inline ObjectListNode* ObjectList_Next(const ObjectListNode* node) { return node->next->next ? node->next : nullptr; }

// Calls visit(owner) for each owned node in list order. A cursor node walks
// the list, so visit may unlink or free any node, its own included, and
// nodes appended meanwhile are visited in the same pass.
template <typename Visit>
void ObjectList_WalkSafely(ObjectList& list, Visit&& visit) {
  ObjectListNode cursor;
  cursor.InsertAfter(&list.head);
  for (;;) {
    ObjectListNode* n = cursor.next;
    while (n->next && !n->owner) n = n->next;
    if (!n->next) break;
    cursor.Unlink();
    cursor.InsertAfter(n);
    visit(n->owner);
  }
  cursor.Unlink();
}

// A listener's registration: a node in the list listened to, a node in the
// registering object's own list, and the listener.
struct ListenerLink {
  ObjectListNode listened;
  ObjectListNode own;
  void* listener;
};
// Unlinks the record from both lists and frees it.
void ListenerLink_Remove(ListenerLink* link);
// Removes every record of an owner's list.
void LinkList_Clear(ObjectList& own);
