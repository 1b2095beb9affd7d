#include "game/multiplayer/MpSession.h"

constinit MpLocalInfo MpLocalSessionInfo{};
constinit MpHostInfo MpHostSessionInfo{};

void MpSession_UpdateLocalInfo() { ++MpLocalSessionInfo.updates; }
int32_t MpPlayers_AnnounceLocal() { return MpLocalSessionInfo.announce; }
void MpGame_Tick(int32_t) { ++MpLocalSessionInfo.gameTicks; }
