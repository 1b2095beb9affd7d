/*
 * Copies a point target onto the heap, carrying over its position.
 */
#include "game/creatures/AiTarget.h"

AiTarget* PointAiTarget::Clone() { return new PointAiTarget(position); }
