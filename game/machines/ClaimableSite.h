// The claimable site (type 84): a site held by a side. Hostile (side 18)
// sites are work places for worker creatures; the first worker that touches
// one turns it, and its linked object, to its own side, which moves it
// between the two global tallies.
#pragma once

#include <cstdint>

#include "game/objects/DynamicObject.h"
#include "kit/core/Module.h"

inline constexpr uint32_t kClaimableSiteType = 84;

// The claimable sites' two global tallies: [0] the live sites of side 18
// (hostile, still to be claimed), [1] those of every other side. A site
// joins the tally of its side when made and moves between them when a
// worker claims it; the staged strike and the spawners read them.
extern int32_t ClaimableSiteTally[2];

class ClaimableSite final : public DynamicObject {
 public:
  // Leaves the tally it counts in.
  ~ClaimableSite() override;
  // 16 the linked object (u32 level link).
  bool SetProperty(uint32_t key, ByteReader& value) override;
  // Channels 1-3 open one after another once claimed.
  int16_t GetAttribute(uint32_t channel) override;
  // Joins its side's tally; a side-18 site becomes a work place (flag 28).
  void OnCreated() override;
  void Update(uint32_t dt) override;
  // The linked object takes the site's side.
  void OnActivate() override;
  // A worker's first touch claims the site for its side.
  void OnCollide(DynamicObject* other, const ShortVector& at, const ShortVector& normal) override;

  uint32_t linked = 0xFFFFFFFFu;
  ObjectHandle linkedHandle = NoObjectHandle;
  uint32_t claimTimer = 0;
  // The tally the site counts in: -1 none yet.
  int8_t tally = -1;

 private:
  void JoinTally();
  void LeaveTally();
};

DECLARE_MODULE(ClaimableSiteModule);
