// The vehicle's parameter blocks by form and variant, read-only (speeds
// and heights in 1/4096 of the vehicle's scale): what the forms' set-up and
// the driving point the vehicle's block fields at.
#pragma once

#include <cstdint>

#include "game/objects/MobileObject.h"

namespace vehicleparams {

inline constexpr SpeedTable kEngineBuggy{40960, -16384, 16384, 8192};
inline constexpr SpeedTable kEngineBuggyNetwork{49152, -16384, 16384, 16384};
inline constexpr SpeedTable kEngineBuggyRace{524288, -16384, 28672, 8192};
inline constexpr SpeedTable kEngineBuggyDash{65536, 65536, 65536, 4096};
inline constexpr SpeedTable kEngineBuggyRaceDash{131072, 131072, 65536, 4096};
inline constexpr SpeedTable kEngineItemBoost{245760, 245760, 122880, 4096};
inline constexpr SpeedTable kEngineTruck{20480, -8192, 20480, 16384};
inline constexpr SpeedTable kEngineTruckNetwork{40960, -24576, 16384, 12288};
inline constexpr SpeedTable kEngineTruckDash{40960, 40960, 40960, 4096};
inline constexpr SpeedTable kEngineHovercraft{49152, -49152, 8192, 4096};
inline constexpr SpeedTable kEngineHovercraftBall{36864, -36864, 8192, 8192};

inline constexpr TurnTable kSteerBuggy{65536, 65536};
inline constexpr TurnTable kSteerTruck{24576, 24576};
inline constexpr TurnTable kSteerHovercraft{32768, 65536};

inline constexpr SlipTable kSlipBuggy{3500, 1000};
inline constexpr SlipTable kSlipBuggyRace{6000, 2000};
inline constexpr SlipTable kSlipTruck{5000, 500};
inline constexpr SlipTable kSlipHovercraft{50, 150};
inline constexpr SlipTable kSlipHovercraftBall{150, 450};

inline constexpr GroundTable kContactBuggy{680, 1352, 1352, 3156, 2555, 3156};
inline constexpr GroundTable kContactTruck{680, 2931, 2931, 5749, 4809, 5749};
inline constexpr GroundTable kContactHovercraft{800, 1365, 2730, 4096, 8192, 16384};
inline constexpr GroundTable kContactSkimmer{1000, 2048, 6144, 10240, 12288, 14336};

}  // namespace vehicleparams

// A session of game type 3.
bool VehicleParams_NetworkRace();
// The buggy's or the truck's own engine block in the present session: the
// network variants in a session, the buggy's race variant in a race.
const SpeedTable* VehicleParams_WheeledEngine(int32_t form);
