// The claimable sites' two global tallies: [0] the live sites of side 18
// (hostile, still to be claimed), [1] those of every other side. A site
// joins the tally of its side when made and moves between them when a
// worker claims it; the staged strike and the spawners read them. Both are
// 0 until sites are counted.
#pragma once

#include <cstdint>

extern int32_t ClaimableSiteTally[2];
