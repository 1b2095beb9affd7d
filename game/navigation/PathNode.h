// Routes laid out by a level: chains of invisible path nodes, each naming
// the node it follows (a node that follows itself starts a route). At level
// start the nodes are sorted into path groups, one per route in travel
// order; creatures, the scripted sequence and the path mover walk them.
#pragma once

#include <cstdint>
#include <vector>

#include "game/base/ObjectList.h"
#include "game/objects/AiTarget.h"
#include "game/objects/GameObject.h"

class PathGroup;

inline constexpr uint32_t kPathClosedLoop = 1u << 0;
inline constexpr uint32_t kPathFlag5 = 1u << 1;
inline constexpr uint32_t kPathFlag8 = 1u << 4;
inline constexpr int32_t kPathNodeType = 51;

class PathNode : public GraphicObject {
 public:
  // Listed among the nodes not yet grouped.
  PathNode();
  // Leaves its list; an emptied group goes with it.
  ~PathNode() override;

  bool SetProperty(uint32_t key, ByteReader& value) override;
  void Place(const PlaceParams& params) override;

  // The property table: 3 the followed node (value - 1), 4 closed loop (0)
  // or open (1), 5 and 8 route flag bits, 6 and 7 accepted; every other key
  // above 2 is refused.
  bool TakeProperty(uint32_t key, int32_t value);

  // The next node of the group, wrapping to its first on a closed loop.
  PathNode* GetNext() const;
  // The previous node, wrapping to the last on a closed loop.
  PathNode* GetPrev() const;
  // The next node, null after the last.
  PathNode* GetNextNoWrap() const;

  // Squared distance to the next node (at least 1 once grouped); also read
  // as a node's switch radius.
  int32_t nextDistanceSq = 0;
  // Bit 0 closed loop; bits 1 and 4 carried with the route.
  uint32_t routeFlags = 0;
  PathGroup* group = nullptr;
  // In the ungrouped list, or in its group's list once grouped.
  ObjectListNode link;
  int16_t id = -1;        // level index; -1 when not placed by a level
  int16_t followId = -1;  // level index of the followed node; -1 when not given
};

class PathGroup {
 public:
  PathGroup();
  // Deletes the nodes still in it and leaves the group list.
  ~PathGroup();
  PathGroup(const PathGroup&) = delete;
  PathGroup& operator=(const PathGroup&) = delete;

  PathNode* First() const;
  PathNode* Last() const;
  // The next group of the group list, null at the end.
  PathGroup* GetNext() const;
  void Append(PathNode* node);

  uint32_t flags = 0;  // the head's route flags
  ObjectList nodes;
  ObjectListNode link;
};

// The node lists: nodes not yet grouped, and all groups.
ObjectList& PathNodes();
ObjectList& PathGroups();
PathGroup* PathGroup_First();
// The first element of a sentinel list, or null when it is empty.
void* List_First(const ObjectList& list);

// Level start, once all level objects exist: nodes not placed by the level
// are deleted, routes are grouped from their heads in travel order,
// branches and chains that reach no head are deleted, and every node learns
// the squared distance to its successor.
void PathNode_BuildGroups();
// The first grouped node (groups in list order, nodes in route order) of
// level index id - 1, or null.
PathNode* PathNode_FindById(int32_t id);

// The grouping of BuildGroups over plain (id, follow id) pairs in list
// order, -1 ids already removed: for each route, its head first, the list
// positions in travel order. Positions in no route are deleted.
std::vector<std::vector<int32_t>> PathRoutes_Resolve(const std::vector<int16_t>& ids,
                                                     const std::vector<int16_t>& follows);

// A target on an object held by pointer, first a path node (kind 16): its
// position is the object's x and z.
class PointerAiTarget : public AiTarget {
 public:
  explicit PointerAiTarget(PathNode* node);
  // One holding the node's whole position, its height too: what an actor
  // travels to and what the camera looks at (a look at height 0 would tip
  // the view into the ground wherever the ground stands high).
  static PointerAiTarget* AtNode(PathNode* node);
  AiTarget* Clone() override;
  GameObject* GetCachedObject() override;
  // Holds the object and takes its x and z (null: holds none, the position
  // stays); true, at once for the object already held.
  bool Attach(DynamicObject* object) override;

  GameObject* object;
};

// Puts the path node into the factory's table.
void PathNode_RegisterType();
