/*
 * Turns loose path nodes from a level into ordered routes. Each node joins one global list when
 * built and gets its id and the id it follows while the level loads; PathNode_BuildGroups must run
 * after that, and moves the nodes into groups, one per route. PathRoutes_Resolve does the ordering
 * on plain numbers, without touching nodes. Afterwards routes are walked through the groups, and a
 * closed loop flag makes the ends meet. PointerAiTarget lets an aim target stand on a node.
 */
#include "game/navigation/PathNode.h"

#include "game/objects/ObjectFactory.h"

#include "game/objects/DynamicObject.h"
#include "kit/core/ByteReader.h"

#include <algorithm>
#include <new>
#include <unordered_map>

// A local static is built on first use, so a node made during start-up already finds its list.
ObjectList& PathNodes() {
  static ObjectList list;
  return list;
}

ObjectList& PathGroups() {
  static ObjectList list;
  return list;
}

void* List_First(const ObjectList& list) {
  const ObjectListNode* first = list.First();
  return first ? first->owner : nullptr;
}

PathGroup* PathGroup_First() { return static_cast<PathGroup*>(List_First(PathGroups())); }

// ---------------------------------------------------------------------------
// Nodes

PathNode::PathNode() {
  // Lists hold only links; the owner pointer is the way back from a link to its node, so it is set
  // before the link is listed.
  link.owner = this;
  PathNodes().Append(&link);
}

PathNode::~PathNode() {
  link.Unlink();
  // The last node to go takes its group with it. PathGroup's destructor clears each node's group
  // before deleting it, so the two don't delete each other twice.
  if (group && group->nodes.Empty()) {
    PathGroup* emptied = group;
    group = nullptr;
    delete emptied;
  }
}

bool PathNode::SetProperty(uint32_t key, ByteReader& value) {
  // Keys 0 to 2 belong to the base class. Of the rest only 3 and 4 read a value; other keys take
  // nothing from the reader and pass 0 on.
  if (key <= 2) return GraphicObject::SetProperty(key, value);
  int32_t word = 0;
  if (key == 3) word = value.U16();
  if (key == 4) word = value.I32();
  return TakeProperty(key, word);
}

bool PathNode::TakeProperty(uint32_t key, int32_t value) {
  switch (key) {
    case 3:
      // The stored number is one higher than the node id it names: 1 follows node 0, and 0 becomes
      // -1.
      followId = static_cast<int16_t>(static_cast<uint16_t>(value - 1));
      return true;
    case 4:
      // Zero is the value that closes the loop; 1 is accepted and leaves the route open, and other
      // values are refused.
      if (value == 0) {
        routeFlags |= kPathClosedLoop;
        return true;
      }
      return value == 1;
    case 5:
      routeFlags |= kPathFlag5;
      return true;
    case 6:
    case 7:
      return true;
    case 8:
      routeFlags |= kPathFlag8;
      return true;
    default:
      return false;
  }
}

void PathNode::Place(const PlaceParams& params) {
  GraphicObject::Place(params);
  id = static_cast<int16_t>(params.levelIndex);
}

PathNode* PathNode::GetNextNoWrap() const {
  if (!group) return nullptr;
  const ObjectListNode* next = ObjectList_Next(&link);
  return next ? static_cast<PathNode*>(next->owner) : nullptr;
}

PathNode* PathNode::GetNext() const {
  if (PathNode* next = GetNextNoWrap()) return next;
  return group && (group->flags & kPathClosedLoop) ? group->First() : nullptr;
}

PathNode* PathNode::GetPrev() const {
  if (!group) return nullptr;
  // A previous link that has no previous of its own is the list's head marker and not a node, so
  // this node is the first.
  if (link.prev && link.prev->prev) return static_cast<PathNode*>(link.prev->owner);
  return group->flags & kPathClosedLoop ? group->Last() : nullptr;
}

// ---------------------------------------------------------------------------
// Groups

PathGroup::PathGroup() {
  link.owner = this;
  PathGroups().Append(&link);
}

PathGroup::~PathGroup() {
  while (ObjectListNode* first = nodes.First()) {
    auto* node = static_cast<PathNode*>(first->owner);
    node->group = nullptr;
    node->link.Unlink();
    delete node;
  }
  link.Unlink();
}

PathNode* PathGroup::First() const { return static_cast<PathNode*>(List_First(nodes)); }

PathNode* PathGroup::Last() const { return nodes.Empty() ? nullptr : static_cast<PathNode*>(nodes.tail.prev->owner); }

PathGroup* PathGroup::GetNext() const {
  const ObjectListNode* next = ObjectList_Next(&link);
  return next ? static_cast<PathGroup*>(next->owner) : nullptr;
}

void PathGroup::Append(PathNode* node) {
  node->group = this;
  nodes.Append(&node->link);
}

// ---------------------------------------------------------------------------
// Grouping

std::vector<std::vector<int32_t>> PathRoutes_Resolve(const std::vector<int16_t>& ids,
                                                     const std::vector<int16_t>& follows) {
  const auto n = static_cast<int32_t>(ids.size());
  // The first listed node of each id.
  std::unordered_map<int16_t, int32_t> byId;
  byId.reserve(ids.size());
  // With duplicate ids, emplace keeps the first position and ignores the later ones. Both lists
  // must have the same length, since they are read in step.
  for (int32_t p = 0; p < n; ++p) byId.emplace(ids[p], p);

  // Heads make the routes; every other node takes the route its chain of
  // followed nodes reaches. Chains are walked without recursion; one that
  // reaches no head, or runs round a circle, marks all its nodes dead.
  constexpr int32_t kUnknown = -1, kWalking = -2, kDead = -3;
  std::vector<int32_t> route(ids.size(), kUnknown);
  std::vector<int32_t> heads;
  for (int32_t p = 0; p < n; ++p)
    if (ids[p] == follows[p]) {
      route[p] = static_cast<int32_t>(heads.size());
      heads.push_back(p);
    }
  std::vector<int32_t> path;
  for (int32_t p = 0; p < n; ++p) {
    if (route[p] != kUnknown) continue;
    path.clear();
    int32_t at = p, found = kDead;
    for (;;) {
      if (route[at] >= 0 || route[at] == kDead) {
        found = route[at];
        break;
      }
      // Only nodes of the present chain can carry this mark, because each finished chain has its
      // marks replaced below.
      if (route[at] == kWalking) break;  // a circle without a head
      route[at] = kWalking;
      path.push_back(at);
      const auto next = byId.find(follows[at]);
      if (next == byId.end()) break;
      at = next->second;
    }
    for (int32_t q : path) route[q] = found;
  }

  // Each route grows from its head: the node after the one appended at
  // list position p is the first follower of that node listed after p, else
  // the first listed (what repeated passes over the list in order append).
  std::unordered_map<int16_t, std::vector<int32_t>> followers;
  // Positions are added in ascending order, so the search below can stop at the first one past the
  // last node.
  for (int32_t p = 0; p < n; ++p)
    if (route[p] >= 0 && ids[p] != follows[p]) followers[follows[p]].push_back(p);
  std::vector<uint8_t> taken(ids.size(), 0);
  std::vector<std::vector<int32_t>> routes(heads.size());
  for (size_t r = 0; r < heads.size(); ++r) {
    int32_t last = heads[r];
    routes[r].push_back(last);
    for (;;) {
      const auto list = followers.find(ids[last]);
      if (list == followers.end()) break;
      int32_t after = -1, first = -1;
      for (int32_t q : list->second) {
        // A route takes one follower at a time and doesn't branch: if nodes 1 and 2 both follow
        // head 0, then 1 is appended, nothing follows 1, and 2 is left out.
        if (taken[q] || route[q] != static_cast<int32_t>(r)) continue;
        if (first < 0) first = q;
        if (q > last) {
          after = q;
          break;
        }
      }
      const int32_t next = after >= 0 ? after : first;
      if (next < 0) break;
      taken[next] = 1;
      routes[r].push_back(next);
      last = next;
    }
  }
  return routes;
}

namespace {

int32_t DistanceSq(const ShortVector& a, const ShortVector& b) {
  const auto d = [](int16_t p, int16_t q) {
    // The difference wraps at 16 bits, so 32000 and -32000 are 1536 apart, not 64000.
    const int64_t v = static_cast<int16_t>(static_cast<uint16_t>(p - q));
    return v * v;
  };
  // Three squares can reach 3221225472, more than an int32 holds, hence the 64-bit sum. The result
  // stays within 1 and 0x7FFFFFFF.
  const int64_t sum = d(a.x, b.x) + d(a.y, b.y) + d(a.z, b.z);
  if (sum == 0) return 1;
  return static_cast<int32_t>(std::min<int64_t>(sum, 0x7FFFFFFF));
}

}  // namespace

void PathNode_BuildGroups() {
  std::vector<PathNode*> nodes;
  // The pointers are gathered first, because deleting nodes while walking the list would cut the
  // walk's own link.
  for (ObjectListNode* l = PathNodes().First(); l; l = ObjectList_Next(l))
    nodes.push_back(static_cast<PathNode*>(l->owner));
  std::vector<PathNode*> listed;
  std::vector<int16_t> ids, follows;
  for (PathNode* node : nodes) {
    if (node->id == -1) {
      delete node;
      continue;
    }
    listed.push_back(node);
    ids.push_back(node->id);
    follows.push_back(node->followId);
  }
  for (const std::vector<int32_t>& route : PathRoutes_Resolve(ids, follows)) {
    auto* group = new (std::nothrow) PathGroup;
    if (!group) continue;  // its nodes stay ungrouped and go below
    PathNode* head = listed[route[0]];
    // The head's flags hold for the whole route; flags set on its other nodes are overwritten.
    group->flags = head->routeFlags;
    for (int32_t p : route) {
      listed[p]->routeFlags = group->flags;
      group->Append(listed[p]);
    }
  }
  while (ObjectListNode* l = PathNodes().First()) delete static_cast<PathNode*>(l->owner);
  for (PathGroup* g = PathGroup_First(); g; g = g->GetNext())
    for (PathNode* node = g->First(); node; node = node->GetNextNoWrap())
      if (PathNode* next = node->GetNext()) node->nextDistanceSq = DistanceSq(node->position, next->position);
}

PathNode* PathNode_FindById(int32_t id) {
  for (PathGroup* g = PathGroup_First(); g; g = g->GetNext())
    for (PathNode* node = g->First(); node; node = node->GetNextNoWrap())
      if (node->id == id - 1) return node;
  return nullptr;
}

// ---------------------------------------------------------------------------
// The target on a node

PointerAiTarget::PointerAiTarget(PathNode* node)
    : AiTarget(NoObjectHandle, node ? ShortVector{node->position.x, 0, node->position.z} : ShortVector{0, 0, 0},
               kAiTargetPathNode),
      object(node) {}

PointerAiTarget* PointerAiTarget::AtNode(PathNode* node) {
  auto* target = new PointerAiTarget(node);
  if (node) target->position = node->position;
  return target;
}

AiTarget* PointerAiTarget::Clone() {
  // Built empty and then filled, because the constructor would set y to 0 and lose the height
  // AtNode gave.
  auto* copy = new PointerAiTarget(nullptr);
  copy->object = object;
  copy->position = position;
  return copy;
}

GameObject* PointerAiTarget::GetCachedObject() { return object; }

bool PointerAiTarget::Attach(DynamicObject* attached) {
  GameObject* o = attached;
  // Attaching the same object again leaves the position untouched. A new one moves x and z but not
  // y, and null keeps the last position.
  if (o == object) return true;
  object = o;
  if (o) {
    position.x = o->position.x;
    position.z = o->position.z;
  }
  return true;
}

void PathNode_RegisterType() { ObjectTypeTable[kPathNodeType - 1] = ObjectFactory_Make<PathNode>; }
