/*
 * Frees listener records, taking each out of both its lists before the delete.
 */
#include "game/base/ObjectList.h"

void ListenerLink_Remove(ListenerLink* link) {
  link->listened.Unlink();
  link->own.Unlink();
  delete link;
}

void LinkList_Clear(ObjectList& own) {
  while (ObjectListNode* n = own.First()) ListenerLink_Remove(static_cast<ListenerLink*>(n->owner));
}
