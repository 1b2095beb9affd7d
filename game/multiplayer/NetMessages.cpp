#include "game/multiplayer/NetMessages.h"

// Until the table lands: a channel with no header and no types.
const NetChannel GameNetChannel{nullptr, nullptr, 0, 0, nullptr};
