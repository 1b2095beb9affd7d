/*
 * Draws the multiplayer scores over the level: a compact line of initials along the top, full
 * tables while the scores are held, and a blinking banner once the game is over. ScoreOverlay_Draw
 * chooses the layout by game type and calls ScoreOverlay_DrawTable for each table, which takes its
 * players from ScoreOverlay_Order. Each table returns the y it reached, and the caller uses that
 * to place the next one. Scores, teams and the clock are read from shared game state and not
 * changed here.
 */
#include "game/frontend/ScoreOverlay.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/base/DrawContext.h"
#include "game/base/GameClock.h"
#include "game/base/LevelDraw.h"
#include "game/base/Settings.h"
#include "game/machines/Ball.h"
#include "game/machines/Race.h"
#include "game/multiplayer/CaptureObjects.h"
#include "game/objects/ObjectManager.h"
#include "game/objects/SessionScores.h"
#include "game/objects/SessionState.h"
#include "game/objects/Side.h"
#include "kit/Windows/Display/Display.h"
#include "kit/Windows/Graph2D/Polygon.h"
#include "kit/Windows/Graph2D/Renderer.h"
#include "kit/Windows/Net/Net.h"

namespace {

constexpr int16_t kStripGraphic = 560, kPanelGraphic = 678;
// Teams count from 2 and players from 1, so both bases lead to the same shades: team 2 and player
// 1 each get shade 39.
constexpr int32_t kBannerShade = 0, kTeamShadeBase = 37, kPlayerShadeBase = 38;
constexpr int32_t kTeamNameText = 56, kWinnerText = 130, kClientOverText = 133, kNoTeamText = 138;
// Teams 18 and 19 are still listed in the full tables, but IsTeam rejects them, so they appear
// white under the "no team" heading.
constexpr int32_t kFirstTeam = 2, kLastTeam = 17, kLastFilteredTeam = 19;
constexpr uint32_t kPlayers = 16;

struct Frame {
  int32_t w, h;
};
Frame SizeOf(Display* display) {
  return {static_cast<int32_t>(display->GetWidth()), static_cast<int32_t>(display->GetHeight())};
}

int32_t GameType() { return Settings_Word(kSettingGameType); }
bool IsTeam(int64_t team) { return team >= kFirstTeam && team <= kLastTeam; }

// A translucent quad of the Graphic record stretched over it, corners in
// the order given.
void Quad(Renderer& renderer, int16_t graphic, const int32_t (&corners)[4][2]) {
  const uint8_t* g = Game_GetGraphic(graphic);
  // Without the graphic the quad is left out and the text is still drawn.
  if (!g) return;
  PrimitiveRecordWriter record(kPrimTex, 4);
  for (int k = 0; k < 4; ++k)
    record.Vertex(k, static_cast<int16_t>(corners[k][0]), static_cast<int16_t>(corners[k][1]), 64);
  record.Flags(kPrimitiveTranslucent).Graphic(g);
  record.Draw(renderer);
}
// A strip of Graphic 560 across the display from top to bottom.
void Strip(Renderer& renderer, int32_t w, int32_t top, int32_t bottom) {
  Quad(renderer, kStripGraphic, {{w, bottom}, {0, bottom}, {0, top}, {w, top}});
}
// The same strip with its corners listed from the top, which turns the graphic upside down
// compared with Strip.
void StripDown(Renderer& renderer, int32_t w, int32_t top, int32_t bottom) {
  Quad(renderer, kStripGraphic, {{w, top}, {0, top}, {0, bottom}, {w, bottom}});
}

TextLight Brighter(TextLight c) {
  // The sum is made as an int and capped, so 220 becomes 255 rather than wrapping round to 28.
  const auto up = [](uint8_t v) { return static_cast<uint8_t>(std::min(v + 64, 255)); };
  return {up(c.red), up(c.green), up(c.blue), c.unused};
}

// A team's name (Text 56 + team), "" outside the teams.
const char* TeamName(int64_t team) { return IsTeam(team) ? LevelText(static_cast<int32_t>(kTeamNameText + team)) : ""; }
// The ball game's goals of sides 2 and 3.
int32_t Goals(int64_t team) {
  // Only the low seven bits count as goals; sides other than 2 and 3 give 0.
  return team == kFirstTeam || team == kFirstTeam + 1 ? TeamScoreBytes[team - kFirstTeam] & 0x7F : 0;
}

// The player's name and initials as stored: not always ended.
void Copy(char* out, const char* in, size_t n) {
  // Stops at a zero or after n characters and then writes the end, so out needs n + 1 bytes.
  size_t i = 0;
  for (; i < n && in[i]; ++i) out[i] = in[i];
  out[i] = 0;
}

void Text(Renderer& renderer, const char* text, int32_t x, int32_t y, TextLight colour, bool centred) {
  LevelDrawText(renderer, text, x, y, colour, centred);
}
void TextEndingAt(Renderer& renderer, const char* text, int32_t x, int32_t y, TextLight colour) {
  // Right-aligned: the text is measured and moved left so that it finishes at x.
  LevelDrawText(renderer, text, x - LevelTextWidth(text), y, colour, false);
}

}  // namespace

uint32_t ScoreOverlay_Order(uint32_t order[16]) {
  uint32_t n = 0;
  for (uint32_t p = 1; p <= kPlayers; ++p) {
    if (!MpPlayerPresent[p]) continue;
    // Insertion sort, highest score first. Passing equal scores keeps ties in player order: scores
    // 5, 9, 5 for players 1 to 3 give 2, 1, 3.
    uint32_t at = 0;
    while (at < n && MpScores[order[at]].score >= MpScores[p].score) ++at;
    for (uint32_t k = n; k > at; --k) order[k] = order[k - 1];
    order[at] = p;
    ++n;
  }
  return n;
}

// Compact tables step right by columnStep and return the y of their last line; full tables go down
// by rowStep and return the next free y. A team of 0 takes every player, and 1 or more only that
// team's.
int32_t ScoreOverlay_DrawTable(Display* display, Renderer& renderer, bool compact, int32_t team, int32_t x, int32_t y,
                               int32_t columnStep, int32_t rowStep) {
  if (!display) return y;
  const Frame size = SizeOf(display);
  const int32_t w = size.w, h = size.h;
  const int32_t type = GameType();
  const uint32_t ticks = GameClock.ticks;
  // On for five ticks and off for five.
  const bool blink = (ticks / 5) % 2 == 0;
  const RaceManager* race = CurrentRaceManager;
  uint32_t order[16];
  const uint32_t count = ScoreOverlay_Order(order);

  // Who carries which side's item.
  int32_t carrier[17] = {};
  if (type == 0) {
    if (ObjectManager* m = ObjectManager_Current()) {
      for (ObjectListNode* n = m->physical.First(); n; n = ObjectList_Next(n)) {
        auto* o = static_cast<DynamicObject*>(n->owner);
        CaptureItem* item = o ? o->AsCaptureItem() : nullptr;
        if (!item || item->carrier == NoObjectHandle) continue;
        const uint32_t holder = Handle_Owner(item->carrier);
        // Bounds the index, since an owner number above 16 is not a player; if somebody carries
        // two items the later one in the list counts.
        if (holder <= kPlayers) carrier[holder] = item->side;
      }
    }
  }

  char line[128];
  if (compact && type == 4) {
    std::snprintf(line, sizeof line, "%s : %02d :", TeamName(team), Goals(team));
    if (IsTeam(team)) TextEndingAt(renderer, line, x, y, LevelShadeLight(kTeamShadeBase + team));
    // The team's name and goals end at the old x and the cells begin three wide letters further
    // on. startX is taken after this shift, so wrapped lines align with the first cell.
    x += LevelTextWidth("MMM");
  }
  const int32_t startX = x;
  const int32_t wrapAt = w - LevelTextWidth("MMMM");
  const Ball* ball = Ball_Get();
  bool headerDrawn = false;

  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t p = order[i];
    if (compact && x > wrapAt) {
      // The strip for the new line is drawn before its text so that it lies behind. In a race it
      // sits lower by 4% of the height, the same distance as the times below the initials.
      const int32_t top = y + (h + 20) / 100 + (race ? 4 * h / 100 : 0);
      StripDown(renderer, w, top, top + rowStep);
      y += rowStep;
      x = startX;
    }
    if (team >= 1 && MpPlayerTeam[p] != uint32_t(team)) continue;

    TextLight colour;
    if (MpTeamGame) {
      const uint32_t own = MpPlayerTeam[p];
      colour = IsTeam(own) ? LevelShadeLight(static_cast<int32_t>(kTeamShadeBase + own)) : TextLight{255, 255, 255, 0};
      // The heading waits for the first player who passes the filter, so a team with nobody
      // present prints nothing and takes no height. It uses two rows, with its text half a row
      // down.
      if (!compact && !headerDrawn) {
        headerDrawn = true;
        if (IsTeam(own)) {
          if (type == 4) {
            std::snprintf(line, sizeof line, "%s : %02d", TeamName(own), Goals(own));
          } else {
            // A side missing from the table shows zeros.
            const Side* s = SideTable[own];
            std::snprintf(line, sizeof line, "%s : %02d-%02d : Score %5d", TeamName(own), s ? s->counters[0] : 0,
                          s ? s->counters[1] : 0, s ? s->counters[2] : 0);
          }
        } else {
          std::snprintf(line, sizeof line, "%s :", LevelText(kNoTeamText));
        }
        Text(renderer, line, x, y + rowStep / 2, colour, true);
        y += 2 * rowStep;
      }
      // The ball's holder brightens on every blink. An item's carrier takes the colour of the
      // item's side on one blink in four, ticks 0 to 4 of every 40.
      if (blink) {
        if (type == 4 && ball && ball->holder != NoObjectHandle && Handle_Owner(ball->holder) == p)
          colour = Brighter(colour);
        else if ((ticks / 5) % 8 == 0 && type == 0 && carrier[p] != 0)
          colour = LevelShadeLight(kTeamShadeBase + carrier[p]);
      }
    } else {
      colour = LevelShadeLight(static_cast<int32_t>(kPlayerShadeBase + p));
      // Marks the local player's own entry, in game type 3 only.
      if (blink && type == 3 && p == NetOwnSlot) colour = Brighter(colour);
    }

    char initials[7], name[17];
    Copy(initials, MpPlayerInitials[p], sizeof MpPlayerInitials[p]);
    Copy(name, MpPlayerName[p], sizeof MpPlayerName[p]);
    if (compact) {
      Text(renderer, initials, x, y, colour, true);
    } else {
      std::snprintf(line, sizeof line, "%s (%s)", name, initials);
      // The name ends at x and the figures below start there, so x is the dividing line of the
      // full table.
      TextEndingAt(renderer, line, x, y, colour);
    }

    const MpScoreEntry& e = MpScores[p];
    if (race) {
      const RaceRecord& r = race->records[p];
      if (!compact) {
        const uint32_t t = r.bestLap;
        // While racing the player's own lap count is shown, otherwise the race's total.
        const int64_t laps = (r.raceFlags & kRaceRacing) ? int64_t(r.laps) : int64_t(race->totalLaps);
        // Times run at 20 ticks a second: 1510 ticks give 1 minute, 15 seconds and 10 ticks of 5
        // hundredths, printed 01:15:50.
        std::snprintf(line, sizeof line, "- %02u:%02u:%02u   %lld/%d", t / 1200, (t / 20) % 60, (t % 20) * 5,
                      static_cast<long long>(laps), static_cast<int>(race->totalLaps));
        Text(renderer, line, x, y, colour, false);
        y += rowStep;
      } else {
        const uint32_t t = r.raceTime;
        std::snprintf(line, sizeof line, "%02u:%02u", t / 1200, (t / 20) % 60);
        // The time goes under the initials, so a compact race line needs more height than the
        // others.
        Text(renderer, line, x, y + 4 * h / 100, colour, true);
      }
    } else if (!compact) {
      if (type == 4)
        std::snprintf(line, sizeof line, " +%2d  -%2d", e.kills, e.deaths);
      else if (type == 2)
        std::snprintf(line, sizeof line, " : %5d", e.score);
      else
        std::snprintf(line, sizeof line, " : %5d : %02d-%02d", e.score, e.kills, e.deaths);
      Text(renderer, line, x, y, colour, false);
      y += rowStep;
    }
    // Full tables are called with a columnStep of 0, so their x stays put.
    x += columnStep;
  }
  return y;
}

void ScoreOverlay_Draw(Display* display, Renderer& renderer, bool scoresHeld) {
  if (!display) return;
  const Frame size = SizeOf(display);
  const int32_t w = size.w, h = size.h;
  const int32_t rowH = 4 * h / 100;
  const int32_t type = GameType();

  // The banner shows in ticks 50 to 99 of every 100.
  if (MpGameOver && (GameClock.ticks / 50) % 2 == 1) {
    const TextLight colour = LevelShadeLight(kBannerShade);
    char line[256];
    if (MpTeamGame && IsTeam(MpWinningTeam)) {
      Overlay_FormatOne(line, sizeof line, LevelText(kWinnerText), TeamName(MpWinningTeam));
      Text(renderer, line, w / 2, h / 3, colour, true);
    }
    // Host and clients get different lines, the host's being the reset prompt; this line appears
    // even when no winning team is named.
    Text(renderer, NetIsHost ? LevelResetPrompt() : LevelText(kClientOverText), w / 2, h / 3 + h / 10, colour, true);
  }

  if (scoresHeld) {
    // The panel is one graphic drawn four times, a quarter turn further each time, with the last
    // corner at the centre. The half-size comes from the width alone, so at 640 by 480 it is 288
    // and the panel reaches past the top and bottom.
    const int32_t cx = w / 2, cy = h / 2, d = 45 * w / 100;
    Quad(renderer, kPanelGraphic, {{cx - d, cy}, {cx - d, cy - d}, {cx, cy - d}, {cx, cy}});
    Quad(renderer, kPanelGraphic, {{cx, cy - d}, {cx + d, cy - d}, {cx + d, cy}, {cx, cy}});
    Quad(renderer, kPanelGraphic, {{cx + d, cy}, {cx + d, cy + d}, {cx, cy + d}, {cx, cy}});
    Quad(renderer, kPanelGraphic, {{cx, cy + d}, {cx - d, cy + d}, {cx - d, cy}, {cx, cy}});
  }
  StripDown(renderer, w, 0, rowH);

  // Carries y from team to team so that the tables stack without gaps, and puts team 1 last.
  const auto fullByTeam = [&](int32_t y) {
    for (int32_t team = kFirstTeam; team <= kLastFilteredTeam; ++team)
      y = ScoreOverlay_DrawTable(display, renderer, false, team, w / 2, y, 0, rowH);
    return ScoreOverlay_DrawTable(display, renderer, false, 1, w / 2, y, 0, rowH);
  };
  const int32_t cellStep = 30 * w / 256;
  if (type == 4) {
    const int32_t y1 = ScoreOverlay_DrawTable(display, renderer, true, 2, 20 * w / 100, 3 * h / 100, cellStep, rowH);
    // The strip is placed from the y the first table returned, so it follows if that table
    // wrapped. At height 480 without a wrap it runs from 19, where the top strip ends, to 37, and
    // the second team's line at 33 lies over it.
    Strip(renderer, w, y1 + rowH - 3 * h / 100, y1 + rowH + h / 100);
    ScoreOverlay_DrawTable(display, renderer, true, 3, 20 * w / 100, y1 + rowH, cellStep, rowH);
    if (scoresHeld) fullByTeam(20 * h / 100);
  } else if (!MpTeamGame) {
    int32_t fullX = 60 * w / 100, compactStep = rowH;
    if (type == 3) {
      // Game type 3 gets a second strip and compact lines twice as high: at height 480 the step is
      // 38 instead of 19.
      Strip(renderer, w, rowH, 8 * h / 100);
      fullX = 50 * w / 100;
      compactStep = 8 * h / 100;
    }
    ScoreOverlay_DrawTable(display, renderer, true, 0, 8 * w / 100, 3 * h / 100, cellStep, compactStep);
    if (scoresHeld) ScoreOverlay_DrawTable(display, renderer, false, 0, fullX, 20 * h / 100, 0, rowH);
  } else {
    if (scoresHeld) fullByTeam(14 * h / 100);
    ScoreOverlay_DrawTable(display, renderer, true, 0, 8 * w / 100, 3 * h / 100, cellStep, rowH);
  }
}
