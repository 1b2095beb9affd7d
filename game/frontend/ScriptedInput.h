// Scripted input for unattended headless runs: ZOLTARIC_INPUT=FILE names a
// text file of this game's own. Its first line is "zoltaric input 1"; then
// one action per line, blank lines and lines starting with '#' aside:
//
//   FRAME down KEY     the key goes down once FRAME frames were presented
//   FRAME up KEY       the key comes up
//   FRAME shot FILE    that frame is written as a PNG (a relative FILE lies
//                      in the user's data folder)
//
// FRAME is a decimal count, never smaller than the line before's; KEY is a
// key's name as the controls page shows it ("Enter", "Up", "L Ctrl", ...).
// The lines of a frame are applied as soon as it is presented, also when
// the game presents several frames in one pass of its loop (while a level
// loads): a shot catches that very frame, and a key waits in the input
// queue until the game next reads its devices, as a key pressed during a
// load does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ScriptedAction {
  uint64_t frame;
  enum Kind { Down, Up, Shot } kind;
  uint8_t key;
  std::string file;
};

// Parses a script; false with "line N: ..." naming the first bad line.
bool ScriptedInput_Parse(const std::string& text, std::vector<ScriptedAction>* out, std::string* error);
// Reads ZOLTARIC_INPUT when it is set: false (with the message on standard
// error) when the file cannot be read or a line is bad.
bool ScriptedInput_Start();
// Applies every action whose frame has been presented; called once per pass
// of the main loop (for the lines of frame 0) and after every frame
// presented. False when a shot cannot be written.
bool ScriptedInput_Pass();
void ScriptedInput_Stop();
