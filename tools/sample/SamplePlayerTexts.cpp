/*
 * Builds the list of numbered player texts as pairs of text id and line. The notices, item
 * messages and menu lines carry their ids written out, while the two runs of hints are numbered by
 * their place in an array. The fixed entries go in first, then the main hints from 692, then two
 * of those hints are reworded by id, and last the late hints from 865. The rewording has to follow
 * the main run, since it searches for entries already in the list.
 */
#include "SamplePlayerTexts.h"

namespace databuilder {

// Makes a fresh list on each call, in the order the entries are added and not sorted by id: 120
// stands before 100, for instance. Nothing here checks for a repeated id, so a new entry needs a
// number outside 692 to 757 and 865 to 870, which the two loops hand out.
std::vector<std::pair<int16_t, std::string>> SamplePlayerTexts() {
  std::vector<std::pair<int16_t, std::string>> t = {
      // The team menu's title, then the ball game's teams, and the race and
      // ball notices.
      {57, "Choose a team"},
      {58, "Red"},
      {59, "Blue"},
      // The class menu of network capture games: its title and the five
      // forms a player may choose to spawn as, then the notice of a choice.
      {83, "Choose a vehicle"},
      {84, "Buggy"},
      {85, "Truck"},
      {86, "Hovercraft"},
      {87, "Helijet"},
      {88, "Skimmer"},
      {120, "Next vehicle:"},
      // The capture games: mine, ours, a friend's, then a flag come home.
      {100, "You took the flag from its base"},
      {101, "You brought the flag home"},
      {102, "You carry the flag"},
      {103, "You dropped the flag"},
      {104, "A friend took a flag"},
      {105, "A friend brought a flag home"},
      {106, "A friend carries a flag"},
      {107, "A friend dropped a flag"},
      {108, "Our flag was taken"},
      {109, "They brought our flag home"},
      {110, "Our flag is carried off"},
      {111, "Our flag was dropped"},
      {112, "Our flag is back at its base"},
      {113, "A flag is back at its base"},
      // The zones: @1 and @2 are the players' names.
      {114, "@2 holds the zone"},
      {115, "@2 took the zone from @1"},
      {116, "@1 took the zone from @2"},
      {117, "@2 scored against @1"},
      {118, "@2 scored"},
      {130, "%s team serves"},
      {131, "Through the gate"},
      {132, "THROUGH THE GATE"},
      {133, "Waiting for the host"},
      {134, "Get ready"},
      {135, "Back to the course"},
      {136, "BACK TO THE COURSE"},
      {137, "Reset to start: press %s"},
      {274, "Crystals"},
      {313, "Found"},
      {314, "More"},
      {368, "Hints you have seen are kept in the options menu."},
      {772, "That weapon is full."},
  };
  // The hints (Texts 692 to 757 and 865 to 870). Each fits wherever it
  // shows: hint 6 only over deep water in the buggy or the truck, hint 55
  // when the vehicle is lost, in any form, and on the results.
  const char* const hints[] = {
      "Steer with the cursor keys; Space lifts you.",
      "Z fires your gun; hold it for a stream of shots.",
      "X throws what the extra weapon holds.",
      "The number keys change your vehicle's form.",
      "Home and End step through your guns.",
      "Page Up and Page Down step through the extras.",
      "Deep water: the buggy and the truck sink in it.",
      "You cannot pay for that yet.",
      "Collect the crystals you find.",
      "Crates hold parts for the workshops.",
      "Workers can be carried to a station.",
      "A station builds what you buy from it.",
      "Water slows the buggy and the truck.",
      "The hovercraft crosses water and land.",
      "The helijet climbs with Space.",
      "The field stays shut while enemies are near it.",
      "A scanner you take works for your side.",
      "Enemies call their friends when hit.",
      "A flashing gauge means danger.",
      "Your shield recovers slowly.",
      "Repair kits mend your vehicle.",
      "Heat builds up when a gun fires long.",
      "Let a hot gun cool before firing again.",
      "Rockets find their own way.",
      "Missiles follow the target you face.",
      "Lasers reach far but hit lightly.",
      "The flamethrower sets things burning.",
      "Plasma shots pass through thin walls.",
      "Cannons are slow but strong.",
      "A beacon shows the way to the exit.",
      "Gates open when their task is done.",
      "The map shows where you have been.",
      "Press P to pause the game.",
      "Lights help in the dark.",
      "Fast Turn swings you round.",
      "Drop what you carry to free a place.",
      "Three things at most can be carried.",
      "Some doors need a key.",
      "The workshop can build upgrades.",
      "Share out your points in the station.",
      "Points spent cannot be taken back.",
      "Night falls: the hostiles grow bolder.",
      "The exit gate ends the level.",
      "Beam Up lifts what lies below.",
      "Beam Down sets it down again.",
      "Rotate the cargo with the cargo keys.",
      "Watch your fuel in the helijet.",
      "Grenades bounce before they burst.",
      "Zoom brings the far ground near.",
      "A second tap of X drops behind you.",
      "Some creatures can be herded.",
      "Herded creatures follow your vehicle.",
      "Creatures taken to a pen are saved.",
      "The radar shows what moves near you.",
      "Red marks on the radar are enemies.",
      "Each vehicle you lose counts in the results.",
      "Pickups spin where they lie.",
      "Bonus crystals are worth more.",
      "The clock shows the time left.",
      "When the clock runs out, the level ends.",
      "Saves are made between the levels.",
      "The results show what you achieved.",
      "Each level has its own task.",
      "Look for hidden ways round.",
      "Try another form when stuck.",
      "Every form has its own strength.",
  };
  // A hint's number is its place in the array counted from 0, and its text id is 692 plus that:
  // hint 6, the deep water line, becomes 698, and hint 30, the gates line that the scripted
  // level's timer trigger names, becomes 722. Inserting or removing a line shifts all later hints,
  // so reword in place or append.
  int16_t id = 692;
  // The 66 lines take 692 to 757; the increment comes after the id is used, so the first hint gets
  // 692 itself.
  for (const char* hint : hints) t.emplace_back(id++, hint);
  // Hint 46 and 48, which the weapons show.
  for (auto& [text, line] : t) {
    // Text 735 is 692 + 43, so this replaces the array's "Beam Up" line. The loop binds by
    // reference, which is what makes the new wording reach the list; the id stays and no second
    // entry appears.
    if (text == 735) line = "Hold Z: the guns fire from both mounts in turn.";
    // Likewise 692 + 49: the line about a second tap of X gives way to this one.
    if (text == 741) line = "The detonator needs its charge: find one before you set it off.";
  }
  // Kept apart from the main hints because their ids do not follow on from 757.
  const char* const late[] = {
      "A full station repairs you while you dock.", "Workers you deliver build faster.",
      "Your item messages can be heard again.",     "A worker in your hold is safe from harm.",
      "Stations cool down after building.",         "Come back for what the station made.",
  };
  // The counter stands at 758 after the first run and must be set anew; the six late lines then
  // take 865 to 870.
  id = 865;
  for (const char* line : late) t.emplace_back(id++, line);
  return t;
}

}  // namespace databuilder
