#include "SampleMusic.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "MovieWriter.h"

namespace databuilder {

namespace {

constexpr double kRate = 48000;

enum class Sound { Lead, Bass, Kick, Snare, Hat };

// A MIDI note number (69 the A of 440 Hz; 0 a rest) and its length in
// eighth notes. The drums read any number but 0 as a hit.
struct Note {
  int pitch;
  int eighths;
};

struct Part {
  Sound sound;
  double level;
  double pan;  // -1 left .. 1 right
  std::vector<Note> notes;
};

struct Tune {
  double bpm;
  std::vector<Part> parts;
};

double Hz(int pitch) { return 440.0 * std::pow(2.0, (pitch - 69) / 12.0); }

// A note's attack, decay to its sustain, and release once it is let go.
double Envelope(double t, double held, double attack, double decay, double sustain, double release) {
  double a = t < attack ? t / attack : sustain + (1 - sustain) * std::exp(-(t - attack) / decay);
  if (t > held) a *= std::max(0.0, 1 - (t - held) / release);
  return a;
}

// How long a note sounds past its start, released or not.
double Sounding(Sound sound, double held) {
  switch (sound) {
    case Sound::Lead:
      return held + 0.08;
    case Sound::Bass:
      return held + 0.05;
    case Sound::Kick:
      return 0.3;
    case Sound::Snare:
      return 0.25;
    case Sound::Hat:
      return 0.08;
  }
  return 0;
}

// A sample of one note t seconds after its start; noise is the part's own
// generator, so a tune sounds the same every time it is built.
double Voice(Sound sound, double hz, double t, double held, uint32_t& noise) {
  const auto random = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return double(noise >> 8) / double(1u << 23) - 1;
  };
  switch (sound) {
    case Sound::Lead: {
      // A soft reed: four harmonics, a slight vibrato once the note stands.
      const double vibrato = t > 0.2 ? 0.003 * std::sin(2 * M_PI * 5 * t) : 0;
      const double phase = 2 * M_PI * hz * t * (1 + vibrato);
      const double tone =
          std::sin(phase) + 0.4 * std::sin(2 * phase) + 0.2 * std::sin(3 * phase) + 0.1 * std::sin(4 * phase);
      return tone / 1.7 * Envelope(t, held, 0.01, 0.15, 0.6, 0.08);
    }
    case Sound::Bass: {
      // Plucked: it fades while held.
      const double phase = 2 * M_PI * hz * t;
      const double tone = std::sin(phase) + 0.35 * std::sin(2 * phase) + 0.12 * std::sin(3 * phase);
      return tone / 1.47 * Envelope(t, held, 0.005, 0.3, 0.25, 0.05);
    }
    case Sound::Kick: {
      // A sine falling from 110 to 45 Hz.
      const double phase = 2 * M_PI * (45 * t + 65 * 0.04 * (1 - std::exp(-t / 0.04)));
      return std::sin(phase) * std::exp(-t / 0.12);
    }
    case Sound::Snare:
      return 0.6 * random() * std::exp(-t / 0.07) + 0.4 * std::sin(2 * M_PI * 190 * t) * std::exp(-t / 0.05);
    case Sound::Hat: {
      const double a = random(), b = random();
      return 0.5 * (a - b) * std::exp(-t / 0.02);
    }
  }
  return 0;
}

std::vector<float> Render(const Tune& tune) {
  const double eighth = 30.0 / tune.bpm;
  int eighths = -1;
  for (const Part& part : tune.parts) {
    int sum = 0;
    for (const Note& note : part.notes) sum += note.eighths;
    if (eighths >= 0 && sum != eighths) throw std::logic_error("a sample tune's parts differ in length");
    eighths = sum;
  }
  const auto total = static_cast<size_t>(std::lround(eighths * eighth * kRate));
  std::vector<double> left(total), right(total);
  for (const Part& part : tune.parts) {
    uint32_t noise = 0x2545F491u;
    const double angle = (part.pan + 1) * M_PI / 4;
    const double toLeft = part.level * std::cos(angle), toRight = part.level * std::sin(angle);
    int at = 0;
    for (const Note& note : part.notes) {
      if (note.pitch != 0) {
        // The legato of the melody, the bass a little detached.
        const double held = note.eighths * eighth * (part.sound == Sound::Bass ? 0.8 : 0.92);
        const auto start = static_cast<size_t>(std::lround(at * eighth * kRate));
        const auto length = static_cast<size_t>(Sounding(part.sound, held) * kRate);
        const double hz = Hz(note.pitch);
        for (size_t i = 0; i < length; ++i) {
          const double v = Voice(part.sound, hz, double(i) / kRate, held, noise);
          // A tail past the end sounds over the loop's start, as it would
          // when the track plays again.
          const size_t k = (start + i) % total;
          left[k] += v * toLeft;
          right[k] += v * toRight;
        }
      }
      at += note.eighths;
    }
  }
  double peak = 0;
  for (size_t i = 0; i < total; ++i) peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
  const double scale = peak > 0 ? kSampleTunePeak / peak : 0;
  std::vector<float> stereo(2 * total);
  for (size_t i = 0; i < total; ++i) {
    stereo[2 * i] = static_cast<float>(left[i] * scale);
    stereo[2 * i + 1] = static_cast<float>(right[i] * scale);
  }
  return stereo;
}

// Notes from a line of names: a letter, '#' for a sharp, the octave (C4
// middle C) and the length in eighths after a '/' (1 without); '-' a rest.
std::vector<Note> Notes(const std::string& line) {
  static constexpr int kSemitones[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
  std::vector<Note> notes;
  size_t at = 0;
  while (at < line.size()) {
    if (line[at] == ' ') {
      ++at;
      continue;
    }
    int pitch = 0;
    if (line[at] == '-') {
      ++at;
    } else {
      if (line[at] < 'A' || line[at] > 'G') throw std::logic_error("a sample tune's note has no name: " + line);
      pitch = kSemitones[line[at++] - 'A'];
      if (at < line.size() && line[at] == '#') ++pitch, ++at;
      if (at >= line.size() || line[at] < '0' || line[at] > '9')
        throw std::logic_error("a sample tune's note has no octave: " + line);
      pitch += 12 * (line[at++] - '0' + 1);
    }
    int eighths = 1;
    if (at < line.size() && line[at] == '/') {
      eighths = 0;
      for (++at; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at) eighths = 10 * eighths + line[at] - '0';
    }
    notes.push_back({pitch, eighths});
  }
  return notes;
}

// Four bars of four beats: each bar's eighth-note drum hits from a text,
// K kick, S snare, h hat, '.' none.
std::vector<Note> Drums(const std::string& bar, char hit) {
  std::vector<Note> notes;
  for (int b = 0; b < 4; ++b)
    for (char c : bar) notes.push_back({c == hit ? 1 : 0, 1});
  return notes;
}

// The front end's: an easy tune in C over C, A minor, F and G.
Tune FrontEndTune() {
  return {96,
          {{Sound::Lead, 0.5, 0.2,
            Notes("E5/2 G5/2 F5 E5 D5/2  C5/3 E5 A5/2 G5/2  F5/2 E5 D5 C5/2 A4/2  B4/2 D5/2 G5/3 -")},
           {Sound::Bass, 0.6, -0.2,
            Notes("C2/2 G2/2 C2/2 G2/2  A2/2 E3/2 A2/2 E3/2  F2/2 C3/2 F2/2 C3/2  G2/2 D3/2 G2/2 B2/2")},
           {Sound::Hat, 0.15, 0.4, Drums(".h.h.h.h", 'h')}}};
}

// A level's first: a fanfare in G over G, C, D and G.
Tune OpeningTune() {
  return {
      120,
      {{Sound::Lead, 0.5, 0.2, Notes("G4 B4 D5/2 G5/4  E5/2 C5/2 E5 G5 E5/2  D5/2 F#5/2 A5/2 F#5/2  G5/4 D5/2 -/2")},
       {Sound::Bass, 0.6, -0.2, Notes("G2/2 D3/2 G2/2 D3/2  C2/2 G2/2 C2/2 G2/2  D2/2 A2/2 D2/2 A2/2  G2/4 D2/2 G2/2")},
       {Sound::Kick, 0.5, 0, Drums("K.K.K.K.", 'K')},
       {Sound::Snare, 0.2, 0.1, Drums("..S...S.", 'S')}}};
}

// The levels' after their results: a driving tune in A minor over A minor,
// F, C and G, its bass in eighths jumping the octave.
Tune LevelTune() {
  return {
      132,
      {{Sound::Lead, 0.45, 0.25,
        Notes("A4 C5 E5/2 D5 C5 B4/2  A4/2 C5 F5 E5/2 C5/2  G4 C5 E5/2 G5/2 E5/2  D5/2 B4 G4 D5/2 B4/2")},
       {Sound::Bass, 0.6, -0.2,
        Notes("A2 A2 A3 A2 A2 A2 A3 A2  F2 F2 F3 F2 F2 F2 F3 F2  C2 C2 C3 C2 C2 C2 C3 C2  G2 G2 G3 G2 G2 G2 G3 G2")},
       {Sound::Kick, 0.55, 0, Drums("K...K.K.", 'K')},
       {Sound::Snare, 0.22, 0.1, Drums("..S...S.", 'S')},
       {Sound::Hat, 0.12, 0.4, Drums("hhhhhhhh", 'h')}}};
}

}  // namespace

std::vector<float> SampleTune(uint32_t track) {
  return Render(track == 8 ? FrontEndTune() : track == 2 ? OpeningTune() : LevelTune());
}

void WriteSampleTracks(const std::filesystem::path& folder, uint32_t levelTrack) {
  std::filesystem::create_directories(folder / "music");
  for (const uint32_t track : {2u, 8u, levelTrack}) {
    char name[32];
    std::snprintf(name, sizeof name, "track%02u.ogg", track);
    WriteVorbisTrack(folder / "music" / name, SampleTune(track));
  }
}

}  // namespace databuilder
