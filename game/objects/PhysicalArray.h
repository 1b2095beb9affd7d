// The physical list as an array, for walks that read every object (the
// creatures' scans): an array's entries load side by side, where a walk
// down the list waits for each node before it can read the next. It holds
// the same objects in the same order as the list, and is taken afresh
// whenever an object has joined or left a physical list since.
#pragma once

#include <cstdint>
#include <vector>

class DynamicObject;
class ObjectManager;

// Counts the objects that joined or left the physical lists.
extern uint64_t PhysicalListEdits;

// The manager's physical objects in list order; it stays so while
// PhysicalListEdits does.
const std::vector<DynamicObject*>& PhysicalArray_Of(const ObjectManager& manager);
