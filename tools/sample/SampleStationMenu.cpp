#include "SampleStationMenu.h"

#include "SampleContent.h"
#include "game/objects/ItemNames.h"

namespace databuilder {

std::vector<std::pair<int16_t, std::string>> SampleStationMenuTexts() {
  // An item's description follows its name in the "Found" message, which
  // keeps to one line of the message box at 640 x 480 (about 31
  // characters).
  const auto name = [](uint32_t item) { return Item_NameText(item); };
  return {
      {323, "The vehicle cannot carry all of it: the rest waits behind the station."},
      {324, "Shells"},
      {325, "Grenades"},
      {326, "Mines"},
      {327, "Homing rockets"},
      {328, "Piloted rocket"},
      {329, "Detonator"},
      {330, "Flares"},
      {331, "Mortar"},
      {332, "Cannons"},
      {333, "Plasma guns"},
      {334, "Lasers"},
      {335, "Bolts"},
      {336, "Rockets"},
      {337, "Missiles"},
      {338, "Heavy lasers"},
      {339, "Charges"},
      {name(2), "Truck"},
      {static_cast<int16_t>(name(2) + 1), "Carries more"},
      {name(18), "Radar dish"},
      {static_cast<int16_t>(name(18) + 1), "Far markers"},
      {name(17), "Winch"},
      {static_cast<int16_t>(name(17) + 1), "Tows a load"},
      {758, "Workshop"},
      {759, "Armoury"},
      {760, "Products"},
      {761, "Allocation"},
      {762, "Close"},
      {763, "This station does not serve your side."},
      {765, "Building %s"},
      {768, "Workers needed"},
      {769, "Finishing %s"},
      {770, "Cooling down"},
      {771, "You cannot pay for that."},
      {773, "Take the workers"},
      {774, "Back"},
      {775, "Handicap"},
      {776, "The station is fully staffed."},
      {777, "Points: %d"},
      {778, "Products"},
      {779, "Built in %d seconds"},
      {780, "The station's workers were lost."},
      {781, "Your vehicle has it already"},
      {782, "Not enough resources"},
      {783, "Ready at once"},
      {784, "Deliver workers"},
      {785, "The station would not take the worker."},
  };
}

void AddSampleStationMenuShades(std::vector<uint32_t>& shades) {
  shades.at(5) = 0x00686868u;
  shades.at(8) = 0x00303030u;
  // Shade 33, the build gauge's and the head-up lock's, bars' and heat's:
  // white through either renderer (the software one lights the grey ramp
  // by the level alone, the 3D one by the colour).
  shades.at(33) = 0x00F0F0F0u;
  shades.at(34) = 0x0030C060u;
  shades.at(35) = 0x00E0A040u;
  shades.at(36) = 0x004070F0u;
  shades.at(41) = 0x0070E0E0u;
}

void AddSampleStationGaugeGraphic(GraphicSet& graphics, const GraphicFile& file, int32_t greyPalette) {
  // Texel 255's 32 lit levels run from black to white; the flash frames'
  // texel 7 sits at the ramp's bright end whatever the light.
  constexpr uint8_t kLightable = 255;
  graphics.Add(file, kSampleStationGaugeGraphic, PalettedRecord(greyPalette, 0x0001, kSampleGreyColours),
               TexelImage::Paletted(4, 4, [](int, int) { return kLightable; }));
}

}  // namespace databuilder
