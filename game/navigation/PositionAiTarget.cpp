/*
 * Builds the fixed-point target and copies it, the clone keeping both its place and its reported
 * look-at point.
 */
#include "game/navigation/PositionAiTarget.h"

PositionAiTarget::PositionAiTarget(const ShortVector& point, const ShortVector* lookAt)
    : AiTarget(NoObjectHandle, point, kAiTargetPosition), reportedPosition(lookAt ? *lookAt : point) {}

AiTarget* PositionAiTarget::Clone() { return new PositionAiTarget(position, &reportedPosition); }
