// What the player reaches of a network game: the players' names for the
// notices, and the message lines drawn over the view.
#pragma once

#include <cstdint>

// The names of the session's players by slot (0..16), for the notices.
extern char MpPlayerNames[17][32];
// The session players' initials by slot (0..16), six bytes each as every
// machine publishes its own when it joins (not always ended): what name
// tags show. Empty until the session layer fills it.
extern char PlayerInitialsTable[17][6];
// The template into the buffer (cut to size, always ended) with each "@1"
// replaced by player a's name and each "@2" by player b's.
void MpText_SubstituteNames(char* buffer, uint32_t size, const char* text, int32_t playerA, int32_t playerB,
                            int32_t flags);
// The on-screen message lines of network games (none are kept yet).
void MpMessageLines_Draw();
