/*
 * Turns effect project text into entries and back. Parsing goes line by line: each line is split
 * into words, and a small state (version seen, effect open) decides which words may start it.
 * Primitive lines go to ParsePrimitive, which reads keys and values through Parser. The first
 * error ends the parse with its line number in the reason. Formatting uses the same shape table,
 * so both directions share one set of names.
 */
#include "EffectProject.h"

#include <cerrno>
#include <cstdlib>
#include <set>
#include <sstream>

namespace platform {
namespace {

struct ShapeName {
  const char* name;
  HapticShape shape;
};
// Read by name when parsing and by shape when formatting. A shape without a row here could not be
// parsed, and would be written without its name.
constexpr ShapeName kShapes[] = {{"spring", HapticShape::Spring},     {"damper", HapticShape::Damper},
                                 {"sine", HapticShape::Sine},         {"triangle", HapticShape::Triangle},
                                 {"sawtooth", HapticShape::Sawtooth}, {"constant", HapticShape::Constant},
                                 {"ramp", HapticShape::Ramp},         {"rumble", HapticShape::Rumble}};

bool IsCondition(HapticShape s) { return s == HapticShape::Spring || s == HapticShape::Damper; }
bool IsPeriodic(HapticShape s) {
  return s == HapticShape::Sine || s == HapticShape::Triangle || s == HapticShape::Sawtooth;
}

// A cursor over the words of one line. It owns its copy of the words, but writes errors through
// the caller's `why`, which must outlive it.
class Parser {
 public:
  Parser(std::vector<std::string> words, int line, std::string* why) : w_(std::move(words)), line_(line), why_(why) {}

  // Consumes one word and accepts it only if the whole of it is a decimal number within low to
  // high, both included. "50ms" fails because strtoll stops at the "m"; a value too big for long
  // long fails through errno, which is why that is cleared first. On failure *out is left as it
  // was.
  bool Number(int32_t* out, int32_t low, int32_t high) {
    if (at_ >= w_.size()) return Fail("missing value");
    const std::string& word = w_[at_++];
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(word.c_str(), &end, 10);
    if (word.empty() || *end != '\0' || errno != 0 || v < low || v > high) {
      return Fail("bad number '" + word + "'");
    }
    *out = static_cast<int32_t>(v);
    return true;
  }
  bool More() const { return at_ < w_.size(); }
  // Does not check for the end of the line: callers test More() or the word count first.
  const std::string& Next() { return w_[at_++]; }
  // Returns false so that a caller can report and leave in one statement.
  bool Fail(const std::string& what) {
    *why_ = "line " + std::to_string(line_) + ": " + what;
    return false;
  }

 private:
  std::vector<std::string> w_;
  size_t at_ = 0;
  int line_;
  std::string* why_;
};

// Keys may come in any order, and a repeated key takes its last value. The result is built in a
// local and copied to *out only once the whole line has been accepted.
bool ParsePrimitive(Parser& p, HapticShape shape, HapticParams* out) {
  constexpr int32_t M = 10000;
  HapticParams q;
  q.shape = shape;
  // These remember whether the negative side was given. The value itself can't tell, since a given
  // 0 must not be replaced by the positive one.
  bool negCoef = false, negSat = false;
  while (p.More()) {
    const std::string key = p.Next();
    bool ok = true;
    if (key == "duration") {
      ok = p.Number(&q.duration, 0, 3'600'000);
    } else if (key == "gain") {
      ok = p.Number(&q.gain, 0, M);
    } else if (key == "delay") {
      ok = p.Number(&q.startDelay, 0, 60'000);
    } else if (key == "direction") {
      // Where a key takes several numbers, && stops at the first bad one, so the reason names that
      // one.
      ok = p.Number(&q.directionX, -M, M) && p.Number(&q.directionY, -M, M);
    } else if (key == "envelope") {
      q.hasEnvelope = true;
      ok = p.Number(&q.envelope.attackLevel, 0, M) && p.Number(&q.envelope.attackTime, 0, 60'000) &&
           p.Number(&q.envelope.fadeLevel, 0, M) && p.Number(&q.envelope.fadeTime, 0, 60'000);
    } else if (IsCondition(shape) && key == "coefficient") {
      ok = p.Number(&q.positiveCoefficient, -10 * M, 10 * M);
    } else if (IsCondition(shape) && key == "negative-coefficient") {
      ok = p.Number(&q.negativeCoefficient, -10 * M, 10 * M);
      negCoef = true;
    } else if (IsCondition(shape) && key == "saturation") {
      ok = p.Number(&q.positiveSaturation, 0, M);
    } else if (IsCondition(shape) && key == "negative-saturation") {
      ok = p.Number(&q.negativeSaturation, 0, M);
      negSat = true;
    } else if (IsCondition(shape) && key == "deadband") {
      ok = p.Number(&q.deadBand, 0, M);
    } else if (IsCondition(shape) && key == "centre") {
      ok = p.Number(&q.centreX, -M, M) && p.Number(&q.centreY, -M, M);
    } else if ((IsPeriodic(shape) || shape == HapticShape::Constant) && key == "magnitude") {
      ok = p.Number(&q.magnitude, -M, M);
    } else if (IsPeriodic(shape) && key == "period") {
      ok = p.Number(&q.period, 1, 60'000);
    } else if (IsPeriodic(shape) && key == "offset") {
      ok = p.Number(&q.offset, -M, M);
    } else if (IsPeriodic(shape) && key == "phase") {
      ok = p.Number(&q.phase, 0, 35999);
    } else if (shape == HapticShape::Ramp && key == "start") {
      ok = p.Number(&q.rampStart, -M, M);
    } else if (shape == HapticShape::Ramp && key == "end") {
      ok = p.Number(&q.rampEnd, -M, M);
    } else if (shape == HapticShape::Rumble && key == "low") {
      ok = p.Number(&q.low, 0, 65535);
    } else if (shape == HapticShape::Rumble && key == "high") {
      ok = p.Number(&q.high, 0, 65535);
    } else {
      // A key that belongs to another shape also ends here, such as "period" on a constant.
      return p.Fail("unknown key '" + key + "'");
    }
    if (!ok) return false;
  }
  // Done after the loop because "coefficient" may stand anywhere on the line. "spring coefficient
  // 5000" gives 5000 on both sides.
  if (!negCoef) q.negativeCoefficient = q.positiveCoefficient;
  if (!negSat) q.negativeSaturation = q.positiveSaturation;
  *out = q;
  return true;
}

}  // namespace

// Constant has no test of its own: it is what remains after the others.
uint32_t HapticTypeOf(HapticShape shape) {
  if (IsCondition(shape)) return kHapticTypeCondition;
  if (IsPeriodic(shape)) return kHapticTypePeriodic;
  if (shape == HapticShape::Ramp) return kHapticTypeRamp;
  if (shape == HapticShape::Rumble) return kHapticTypeRumble;
  return kHapticTypeConstant;
}

// On failure *out may still hold the effects read before the bad line, so it is to be used only
// when the answer is true. *why is written only on failure.
bool ParseEffectProject(const std::string& text, std::vector<EffectProjectEntry>* out, std::string* why) {
  out->clear();
  if (text.size() > kEffectProjectMaxBytes) {
    *why = "file larger than 64 KiB";
    return false;
  }
  std::istringstream in(text);
  std::string raw;
  int line = 0;
  bool versioned = false, open = false;
  std::set<std::string> names;
  while (std::getline(in, raw)) {
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    // A comment needs # at the start of the first word; further along the line it is an ordinary
    // character.
    if (w.empty() || w[0][0] == '#') continue;
    Parser p(w, line, why);
    // The first line that is neither blank nor a comment must be the version line.
    if (!versioned) {
      if (w.size() != 2 || w[0] != "zoltaric-effects" || w[1] != "1")
        return p.Fail("not an effect project of version 1");
      versioned = true;
      continue;
    }
    if (w[0] == "effect") {
      if (open) return p.Fail("effect without end");
      // Either "effect NAME" or "effect NAME iterations N".
      if (w.size() != 2 && w.size() != 4) return p.Fail("effect needs a name");
      if (w[1].size() > kEffectProjectMaxName) return p.Fail("name longer than 31 bytes");
      if (!names.insert(w[1]).second) return p.Fail("repeated name '" + w[1] + "'");
      // Tested before the entry is added: the 26th effect finds 25 and passes, the 27th finds 26
      // and is refused.
      if (out->size() == kEffectProjectMaxEffects) return p.Fail("more than 26 effects");
      EffectProjectEntry e;
      e.name = w[1];
      if (w.size() == 4) {
        if (w[2] != "iterations") return p.Fail("unknown key '" + w[2] + "'");
        // Steps over "effect", the name and "iterations", so that Number reads the fourth word.
        p.Next();
        p.Next();
        p.Next();
        int32_t n = 0;
        if (!p.Number(&n, 1, 1000)) return false;
        e.iterations = static_cast<uint32_t>(n);
      }
      out->push_back(std::move(e));
      open = true;
      continue;
    }
    // Past this point an effect is open, so out->back() exists and is the one being filled.
    if (!open) return p.Fail("'" + w[0] + "' outside an effect");
    if (w[0] == "end") {
      if (w.size() != 1) return p.Fail("words after end");
      open = false;
      continue;
    }
    const ShapeName* shape = nullptr;
    for (const ShapeName& s : kShapes) {
      if (w[0] == s.name) shape = &s;
    }
    if (!shape) return p.Fail("unknown shape '" + w[0] + "'");
    if (out->back().primitives.size() == kEffectProjectMaxPrimitives) return p.Fail("more than 16 primitives");
    // Steps over the shape word, leaving the keys and values.
    p.Next();
    HapticParams params;
    if (!ParsePrimitive(p, shape->shape, &params)) return false;
    out->back().primitives.push_back(params);
  }
  if (!versioned) {
    *why = "empty file";
    return false;
  }
  if (open) {
    *why = "last effect without end";
    return false;
  }
  return true;
}

// Writes out the keys of each shape in full, defaults included, so the text does not depend on the
// parser's defaults. Values are not checked here: the text parses again only if names, counts and
// numbers are within the parser's limits.
std::string FormatEffectProject(const std::vector<EffectProjectEntry>& effects) {
  std::ostringstream o;
  o << "zoltaric-effects 1\n";
  for (const EffectProjectEntry& e : effects) {
    o << "effect " << e.name;
    // Left out at 1, which is what an entry starts with when parsed.
    if (e.iterations != 1) o << " iterations " << e.iterations;
    o << "\n";
    for (const HapticParams& q : e.primitives) {
      for (const ShapeName& s : kShapes) {
        if (s.shape == q.shape) o << "  " << s.name;
      }
      if (IsCondition(q.shape)) {
        // The negative values are written even when equal to the positive ones, so an asymmetric
        // condition survives the round trip.
        o << " coefficient " << q.positiveCoefficient << " negative-coefficient " << q.negativeCoefficient
          << " saturation " << q.positiveSaturation << " negative-saturation " << q.negativeSaturation << " deadband "
          << q.deadBand << " centre " << q.centreX << " " << q.centreY;
      } else if (IsPeriodic(q.shape)) {
        o << " magnitude " << q.magnitude << " period " << q.period << " offset " << q.offset << " phase " << q.phase;
      } else if (q.shape == HapticShape::Constant) {
        o << " magnitude " << q.magnitude;
      } else if (q.shape == HapticShape::Ramp) {
        o << " start " << q.rampStart << " end " << q.rampEnd;
      } else {
        o << " low " << q.low << " high " << q.high;
      }
      o << " duration " << q.duration << " gain " << q.gain << " delay " << q.startDelay << " direction "
        << q.directionX << " " << q.directionY;
      // The parser sets hasEnvelope on seeing the key, so writing it for an effect without an
      // envelope would give it one.
      if (q.hasEnvelope) {
        o << " envelope " << q.envelope.attackLevel << " " << q.envelope.attackTime << " " << q.envelope.fadeLevel
          << " " << q.envelope.fadeTime;
      }
      o << "\n";
    }
    o << "end\n";
  }
  return o.str();
}

}  // namespace platform
