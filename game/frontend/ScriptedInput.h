// Scripted input for unattended headless runs: ZOLTARIC_INPUT=FILE names a
// text file of this game's own. Its first line is "zoltaric input 1"; then
// one action per line, blank lines and lines starting with '#' aside:
//
//   FRAME down KEY     the key goes down once FRAME frames were presented
//   FRAME up KEY       the key comes up
//   FRAME shot FILE    that frame is written as a PNG (a relative FILE lies
//                      in the user's data folder)
//   FRAME state FILE   what the frame cannot show is written as text lines
//                      "NAME VALUE..." (where FILE lies as for a shot): the
//                      level, the game flow's mode, the "Cheats" word, in a
//                      network session the session (running, hosting, own
//                      slot), the slot's score, the teams' counters, the
//                      game's result (over, winning slot and team), in the
//                      ball game its score bytes and the ball's state, in
//                      a race its state and each racer's place in it,
//                      the items held, the
//                      local vehicle's side, form, the form it makes for,
//                      its transformation, gear, speed (also along its
//                      heading), headlights, life and place, its height
//                      above the ground or the water, the object it tows
//                      (its template and place), its gun and ordnance, its
//                      turret and extension, its lock (kind and the
//                      template locked on), the template of what the player
//                      drives, every player's vehicle (owner's slot, side,
//                      x, z; remote copies too), and how far the camera
//                      stands from it across the ground; a line
//                      is left out when there is nothing to say (no level,
//                      no vehicle)
//   FRAME wait level N the lines after it wait until level N runs (its
//                      level screen shows), and their frames count from
//                      the pass that saw it running; a level that never
//                      runs holds them until ZOLTARIC_FRAMES ends the run
//
// FRAME is a decimal count, never smaller than the line before's (after a
// wait, counted from the wait's level as it starts running); KEY is a
// key's name as the controls page shows it ("Enter", "Up", "L Ctrl", ...).
// A shot is taken as its frame is presented, also when the game presents
// several frames in one pass of its loop (while a level loads). Key lines
// go in once per pass, before the game's step, so a key whose frame falls
// within a load reaches the game when its loop reads the devices again, as
// a key pressed during a load does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScriptedAction {
  uint64_t frame;
  enum Kind { Down, Up, Shot, State, Wait } kind;
  uint8_t key;
  std::string file;
  uint32_t level = 0;  // the level a wait waits for
};

// The state lines a state action writes, for the level that runs now.
std::string ScriptedInput_StateText();
// Parses a script; false with "line N: ..." naming the first bad line.
bool ScriptedInput_Parse(const std::string& text, std::vector<ScriptedAction>* out, std::string* error);
// Reads ZOLTARIC_INPUT when it is set: false (with the message on standard
// error) when the file cannot be read or a line is bad.
bool ScriptedInput_Start();
// Once per pass of the main loop: applies every key line and takes every
// shot whose frame has been presented. False when a shot cannot be written.
bool ScriptedInput_Pass();
// The shots alone; called after every frame presented.
bool ScriptedInput_TakeShots();
void ScriptedInput_Stop();
