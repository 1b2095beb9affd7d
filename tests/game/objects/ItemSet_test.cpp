// Item sets: announcements with their speakers, the upgrades items imply,
// and the 24-byte saved form.
#include "game/objects/ItemSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/player/PlayerController.h"
#include "game/player/PlayerPanels.h"
#include "kit/Windows/Net/Net.h"
#include "support/SoundData.h"
#include "support/TestSupport.h"

namespace {

int16_t TextOf(uint32_t id) { return Item_GetInfo(id)->textId; }

class ItemSetTest : public testsupport::TempFolderTest {
 protected:
  void SetUp() override {
    std::vector<std::pair<int16_t, std::string>> texts = {
        {kItemSpeakerUpgrade, "Armourer"},    {kItemSpeakerItem, "Scout"},   {TextOf(5), "A beacon is lit"},
        {TextOf(96), "Plasma core"},          {TextOf(149), "Hotter shots"}, {TextOf(150), "Faster shots"},
        {TextOf(151), std::string(300, 'x')},
    };
    std::sort(texts.begin(), texts.end());
    data = std::make_unique<testsupport::SoundData>(temp.Path(), std::vector<databuilder::SoundRecord>{}, texts);
    panels.boxesHidden = 0;
  }
  void TearDown() override {
    NetSessionActive = 0;
    data.reset();
  }
  // The player's panels with their boxes shown, so each message reaches the
  // message box and stands as the panels' last text.
  PlayerPanels panels{nullptr};
  // The last message, taken: empty when nothing was said since.
  std::string Said() {
    std::string text = panels.lastText;
    panels.lastText.clear();
    return text;
  }
  std::unique_ptr<testsupport::SoundData> data;
};

TEST_F(ItemSetTest, AnItemIsAnnouncedOnceWithTheUpgradesItImplies) {
  // Each upgrade by its speaker, the long one cut to the message buffer.
  ItemSet upgrades(&panels);
  upgrades.Add(149);
  EXPECT_EQ(Said(), "Armourer: Hotter shots");
  upgrades.Add(150);
  EXPECT_EQ(Said(), "Armourer: Faster shots");
  const std::string cut = "Armourer: " + std::string(kItemMessageBytes - 1 - 10, 'x');
  upgrades.Add(151);
  EXPECT_EQ(Said(), cut);
  // The item first, then the upgrades it implies in ascending order: the
  // last said is the last upgrade; with the upgrades held, only the item.
  ItemSet set(&panels);
  set.Add(96);
  EXPECT_EQ(Said(), cut);
  ItemSet item(&panels);
  item.CopyBits(upgrades);
  item.Add(96);
  EXPECT_EQ(Said(), "Scout: Plasma core");
  for (uint32_t id : {96u, 149u, 150u, 151u, 0u}) EXPECT_TRUE(set.Contains(id)) << id;
  EXPECT_FALSE(set.Contains(152));
  EXPECT_TRUE(set.Contains(0x10000 + 96));  // only the low 16 bits count
  set.Add(96);                              // held already
  EXPECT_EQ(Said(), "");
  set.Add(5);  // a counter: its text alone
  EXPECT_EQ(Said(), "A beacon is lit");
  set.Add(7);  // no text: no message
  EXPECT_EQ(Said(), "");
  EXPECT_TRUE(set.Contains(7));
  // Past 174 nothing is held or added.
  set.Add(175);
  set.Add(0xFFFF);
  EXPECT_FALSE(set.Contains(175));
  EXPECT_EQ(Item_GetInfo(175), nullptr);
  EXPECT_EQ(Item_GetInfo(0x10000)->textId, 0);
  EXPECT_EQ(Item_GetInfo(155)->flags, kItemSpokenByUpgrade);
}

TEST_F(ItemSetTest, InASessionOrWithoutAnOwnerNothingIsSaidButTheBitsAreSet) {
  NetSessionActive = 1;
  ItemSet set(&panels);
  set.Add(129);  // implies 155 and 170
  EXPECT_EQ(Said(), "");
  EXPECT_TRUE(set.Contains(155));
  EXPECT_TRUE(set.Contains(170));
  NetSessionActive = 0;
  ItemSet silent;
  silent.Add(96);
  EXPECT_TRUE(silent.Contains(151));
  EXPECT_EQ(Said(), "");
}

TEST_F(ItemSetTest, AddAllAnnouncesInOrderAndCopyBitsDoesNot) {
  ItemSet from;
  from.Add(5);
  from.Add(96);
  ItemSet to(&panels);
  to.CopyBits(from);
  EXPECT_EQ(Said(), "");
  EXPECT_FALSE(to.MissesAnyOf(from));
  ItemSet other(&panels);
  EXPECT_TRUE(other.MissesAnyOf(from));
  // In ascending order: the beacon, the core, its three upgrades last.
  other.AddAll(from);
  EXPECT_EQ(Said(), "Armourer: " + std::string(kItemMessageBytes - 1 - 10, 'x'));
  ItemSet onlyTheCore;
  onlyTheCore.Add(96);
  ItemSet core(&panels);
  core.CopyBits(onlyTheCore);
  core.AddAll(from);
  EXPECT_EQ(Said(), "A beacon is lit");
  EXPECT_FALSE(other.MissesAnyOf(from));
  EXPECT_FALSE(ItemSet().MissesAnyOf(ItemSet()));
  EXPECT_FALSE(from.MissesAnyOf(from));
  other.Clear();
  EXPECT_FALSE(other.Contains(5));
}

TEST_F(ItemSetTest, TheSetSavesAsSixWordsAndLoadsThemBack) {
  ItemSet set;
  set.Add(1);
  set.Add(40);
  set.Add(174);
  std::vector<uint8_t> buffer(30, 0xEE);
  uint32_t offset = 3;
  EXPECT_TRUE(set.WriteState(buffer.data(), offset, 24));
  EXPECT_EQ(offset, 27u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 3, buffer.begin() + 11),
            (std::vector<uint8_t>{2, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(buffer[3 + 20 + 1], 0x40);  // 174 = 5 x 32 + 14
  EXPECT_EQ(buffer[2], 0xEE);
  EXPECT_EQ(buffer[27], 0xEE);

  std::vector<uint8_t> small(23, 0xEE);
  offset = 0;
  EXPECT_FALSE(set.WriteState(small.data(), offset, 23));
  EXPECT_EQ(offset, 24u);
  EXPECT_EQ(small, std::vector<uint8_t>(23, 0xEE));

  ItemSet back;
  offset = 3;
  EXPECT_TRUE(back.ReadState(buffer.data(), offset, 27));
  EXPECT_EQ(offset, 27u);
  EXPECT_FALSE(back.MissesAnyOf(set));
  EXPECT_FALSE(set.MissesAnyOf(back));
  offset = 10;
  EXPECT_FALSE(back.ReadState(buffer.data(), offset, 20));  // short: nothing read
  EXPECT_EQ(offset, 10u);
  EXPECT_TRUE(back.Contains(174));
}

}  // namespace
