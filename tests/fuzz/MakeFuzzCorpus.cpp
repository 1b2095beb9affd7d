// Writes the seed corpus of every fuzz target from the sample data set, one
// folder per target under the folder given, so that the fuzzers start from
// records that load and mutate from there.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>

#include "DataBuilder.h"
#include "EffectProjects.h"
#include "MovieWriter.h"
#include "SampleCreatures.h"
#include "SampleExits.h"
#include "SampleFlocksTurrets.h"
#include "SampleHerdKinds.h"
#include "SampleOrdnance.h"
#include "SampleSet.h"
#include "SampleSounds.h"
#include "SampleWorkers.h"
#include "SaveFileWriter.h"
#include "ShapeAssembler.h"
#include "enet/EnetWire.h"

namespace db = databuilder;
namespace fs = std::filesystem;

namespace {

void Seed(const fs::path& folder, const std::string& target, const std::string& name, const db::Bytes& bytes) {
  fs::create_directories(folder / target);
  db::WriteBytes(folder / target / name, bytes);
}

db::Bytes Join(std::initializer_list<db::Bytes> parts) {
  db::Bytes out;
  for (const db::Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Every file that write puts into a folder of its own becomes a seed.
template <class Write>
void SeedFiles(const fs::path& folder, const std::string& target, Write write) {
  const fs::path scratch = folder / (".scratch-" + target);
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  write(scratch);
  fs::create_directories(folder / target);
  for (const auto& entry : fs::recursive_directory_iterator(scratch)) {
    if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), folder / target / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
  }
  fs::remove_all(scratch);
}

// The leaf of overlay id in the preload's tree, or null.
const db::OverlayNode* FindLeaf(const std::vector<db::OverlayNode>& nodes, int id) {
  for (const db::OverlayNode& node : nodes) {
    if (node.kind == db::OverlayNode::kLeaf && node.id == id) return &node;
    if (const db::OverlayNode* found = FindLeaf(node.children, id)) return found;
  }
  return nullptr;
}

// The section of a type in one overlay file of the set, or null when that
// file holds no record of the type: a file holds one section for each type
// with records in its variant, in type order.
const db::Bytes* SectionOf(const db::SampleSet& sample, int id, int variant, int type) {
  const db::OverlayNode* leaf = FindLeaf(sample.preload.root, id);
  if (!leaf || leaf->variants[variant][type].recordCount == 0) return nullptr;
  size_t index = 0;
  for (int t = 0; t < type; ++t) index += leaf->variants[variant][t].recordCount != 0;
  for (const db::SampleFile& file : sample.files) {
    if (file.id == id && file.variant == variant && file.displayVariant == 0 && file.languageVariant == 0)
      return index < file.sections.size() ? &file.sections[index] : nullptr;
  }
  return nullptr;
}

// Little-endian words appended to bytes.
void Put(db::Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// fuzz_creature_records: the sample's grazer and hunter as herd creatures,
// the grazer also as a swimmer and as a plain mobile object; level 22's
// herd with its homes and the dormant one, a creature with every property
// of its range, one whose weights are one byte short; then owner 2's ghost
// of the grazer made and moved (see the target for the chunks).
void SeedCreatureRecords(const fs::path& folder) {
  std::vector<db::ObjectTemplateData> all(db::kSampleHunterTemplate + 1);
  for (db::ObjectTemplateData& t : all) t.typeMinusOne = 0xFFFF;  // free
  db::AddSampleCreatureTemplates(all);
  const auto templateChunk = [](db::ObjectTemplateData t, uint8_t typeIndex) {
    t.graphic = 1;  // a sphere of the target's
    const db::Bytes record = db::CreatureBlock({t}).block;
    db::Bytes chunk{static_cast<uint8_t>(typeIndex << 2)};
    Put(chunk, static_cast<uint32_t>(record.size() - 2), 2);
    chunk.insert(chunk.end(), record.begin() + 2, record.end());
    return chunk;
  };
  const auto propertyChunk = [](const db::LevelProperty& property) {
    db::Bytes chunk{static_cast<uint8_t>(1 | (property.key - 16) << 2), static_cast<uint8_t>(property.value.size())};
    chunk.insert(chunk.end(), property.value.begin(), property.value.end());
    return chunk;
  };
  const auto objectChunk = [](uint8_t templateIndex) {
    return db::Bytes{static_cast<uint8_t>(2 | templateIndex << 2)};
  };
  const auto recordChunk = [](uint32_t sequence, int16_t x, int16_t z) {
    db::Bytes record;
    Put(record, (2u << 27) | (40u << 16) | 3, 4);
    Put(record, 0x4000, 2);
    Put(record, 0x0081, 2);
    Put(record, sequence, 4);
    for (int16_t half : {x, int16_t(100), z}) Put(record, static_cast<uint16_t>(half), 2);
    db::Bytes chunk{static_cast<uint8_t>(3 | 0x80), static_cast<uint8_t>(record.size())};
    chunk.insert(chunk.end(), record.begin(), record.end());
    return chunk;
  };
  const db::ObjectTemplateData& grazer = all.at(db::kSampleGrazerTemplate);
  const db::ObjectTemplateData& hunter = all.at(db::kSampleHunterTemplate);
  db::Bytes herd{2};
  for (const db::Bytes& chunk : {templateChunk(grazer, 1), templateChunk(hunter, 1), templateChunk(grazer, 2),
                                 templateChunk(grazer, 0), templateChunk(grazer, 3)})
    herd.insert(herd.end(), chunk.begin(), chunk.end());
  for (const db::LevelObject& o : db::SampleCreatureLevel22Objects()) {
    for (const db::LevelProperty& property : o.properties) {
      const db::Bytes chunk = propertyChunk(property);
      herd.insert(herd.end(), chunk.begin(), chunk.end());
    }
    const db::Bytes chunk = objectChunk(o.templateId == db::kSampleHunterTemplate ? 1 : 0);
    herd.insert(herd.end(), chunk.begin(), chunk.end());
  }
  const std::array<uint16_t, 8> weights{600, 500, 400, 300, 200, 100, 50, 25};
  db::Bytes every = herd;
  for (const db::LevelProperty& property :
       {db::LevelProperty{16, {}}, db::AwarenessProperty(1200), db::WakeDelayProperty(0), db::LevelProperty{19, {}},
        db::HomeProperty(900, 700), db::HomeAboveProperty(900, 50, 700), db::EscortProperty(1),
        db::LevelProperty{23, {}}, db::WeightsProperty(weights)}) {
    const db::Bytes chunk = propertyChunk(property);
    every.insert(every.end(), chunk.begin(), chunk.end());
  }
  for (const db::Bytes& chunk : {objectChunk(1), recordChunk(1, 300, 900), recordChunk(2, 340, 950)})
    every.insert(every.end(), chunk.begin(), chunk.end());
  Seed(folder, "fuzz_creature_records", "herd", every);
  // Every other family's sample template at its index in the target's
  // types, an object of each (the lander a rescue lander, the glow turrets
  // a pair), and network data of 4 and 8 bytes for the first object made.
  std::vector<db::ObjectTemplateData> kinds(db::kSampleHoverWreckTemplate + 1);
  for (db::ObjectTemplateData& t : kinds) t.typeMinusOne = 0xFFFF;
  db::AddSampleHerdKindTemplates(kinds);
  db::AddSampleWorkerTemplates(kinds);
  db::AddSampleFlockTurretTemplates(kinds);
  const std::pair<uint16_t, uint8_t> families[] = {
      {db::kSampleLeggedTemplates[0], 4}, {db::kSampleSwayingTemplate, 5},      {db::kSampleBlastTemplate, 6},
      {db::kSampleWorkerTemplate, 7},     {db::kSamplePostedWorkerTemplate, 8}, {db::kSampleBirdTemplate, 9},
      {db::kSampleLanderTemplate, 10},    {db::kSampleHoverTemplate, 11},       {db::kSampleGlowTemplate, 12},
      {db::kSampleBobTemplate, 13}};
  db::Bytes kindsSeed{2};
  for (const auto& [id, typeIndex] : families) {
    const db::Bytes chunk = templateChunk(kinds.at(id), typeIndex);
    kindsSeed.insert(kindsSeed.end(), chunk.begin(), chunk.end());
  }
  const auto add = [&](const db::Bytes& chunk) { kindsSeed.insert(kindsSeed.end(), chunk.begin(), chunk.end()); };
  for (uint8_t i = 0; i < 10; ++i) {
    if (i == 6) add(propertyChunk(db::LanderRescueProperty(2000, 2)));
    if (i == 4) add(propertyChunk(db::WorkerPostProperty(600, 600)));
    if (i == 8) add(propertyChunk(db::GlowPartnerProperty(1)));
    add(objectChunk(i));
  }
  for (uint8_t n : {4, 8}) {
    db::Bytes chunk{static_cast<uint8_t>(1 | 40 << 2), n};
    for (uint8_t b = 0; b < n; ++b) chunk.push_back(static_cast<uint8_t>(0x11 * (b + 1)));
    add(chunk);
  }
  Seed(folder, "fuzz_creature_records", "kinds", kindsSeed);
  db::LevelProperty cut = db::WeightsProperty(weights);
  cut.value.pop_back();
  db::Bytes shortWeights = herd;
  for (const db::Bytes& chunk : {propertyChunk(cut), objectChunk(0)})
    shortWeights.insert(shortWeights.end(), chunk.begin(), chunk.end());
  Seed(folder, "fuzz_creature_records", "short-weights", shortWeights);
}

// The targets that read records kept in memory or messages rather than
// files: a few well-formed inputs each, so that they start past the first
// checks.
void SeedRecordsAndMessages(const fs::path& folder, const db::Bytes& mapSection) {
  namespace wire = platform::enetwire;
  platform::NetGuid app{}, instance{};
  for (int i = 0; i < 16; ++i)
    app.bytes[i] = static_cast<uint8_t>(0x30 + i), instance.bytes[i] = static_cast<uint8_t>(i * 11);
  Seed(folder, "fuzz_net_control", "join", wire::Join(app, instance));
  Seed(folder, "fuzz_net_control", "accept", wire::Accept(0x1234, 0x5678));
  Seed(folder, "fuzz_net_control", "refuse", wire::Control(wire::kRefuse, 0x88770000));
  Seed(folder, "fuzz_net_control", "left", wire::Control(wire::kLeft, 0x1234));
  Seed(folder, "fuzz_net_discovery", "probe", wire::Probe(app));
  Seed(folder, "fuzz_net_discovery", "answer", wire::Answer(app, {2, instance, 38411, 8, "Ann's game"}));

  // What the host's peers do, as steps of an action, a peer and what the
  // action reads (fuzz_net_peers.cpp): an honest join and its packets; a
  // burst of half-open connects that the clock frees before a join; a full
  // session's refusal and a Join sent after it; a player that falls silent;
  // a connection that is refused and then sends a good Join; the host's
  // empty packet.
  {
    enum : uint8_t { kKnock, kConnect, kPacket, kJoin, kGone, kClock, kHeard, kHostSend };
    const auto clock = [](db::Bytes& b, uint16_t ms) { b.insert(b.end(), {kClock, 0, uint8_t(ms), uint8_t(ms >> 8)}); };
    db::Bytes honest{7, kConnect, 1, kJoin, 1, 0, kPacket, 1, 8 << 1 | 1};
    honest.insert(honest.end(), 8, 0x5a);
    clock(honest, 100);
    honest.insert(honest.end(), {kHeard, 1, kHostSend, 0, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, kGone, 1});
    Seed(folder, "fuzz_net_peers", "honest", honest);
    db::Bytes burst{15};
    for (uint8_t p = 0; p < 30; ++p) burst.insert(burst.end(), {kKnock, p});
    clock(burst, 1000);
    burst.insert(burst.end(), {kConnect, 3, kConnect, 4});
    clock(burst, 1500);
    burst.insert(burst.end(), {kConnect, 31, kJoin, 31, 0, kJoin, 4, 0});
    clock(burst, 3000);
    Seed(folder, "fuzz_net_peers", "burst", burst);
    db::Bytes full{1};
    for (uint8_t p = 0; p < 3; ++p) full.insert(full.end(), {kConnect, p, kJoin, p, 0});
    full.insert(full.end(), {kJoin, 2, 0, kJoin, 1, 9, kPacket, 0, 4 << 1});
    full.insert(full.end(), 4, 1);
    clock(full, 5001);
    Seed(folder, "fuzz_net_peers", "full", full);
    db::Bytes silent{16 | 3, kConnect, 5, kJoin, 5, 0, kConnect, 6, kJoin, 6, 0};
    clock(silent, 4000);
    silent.insert(silent.end(), {kHeard, 6});
    clock(silent, 1500);
    clock(silent, 60000);
    Seed(folder, "fuzz_net_peers", "silent", silent);
    // A Join for another session is refused; the good Join the same
    // connection sends while it leaves counts for nothing.
    Seed(folder, "fuzz_net_peers", "join-after-refuse", {3, kConnect, 0, kJoin, 0, 28, kJoin, 0, 0});
    // The host's own empty packet to a player.
    Seed(folder, "fuzz_net_peers", "empty-send", {3, kConnect, 0, kJoin, 0, 0, kHostSend, 0, 0});
  }

  // A flag byte, a sender, then a transport packet of one message: its
  // length, channel and serial, a message header and its value.
  for (uint8_t flags : {0, 1, 2 | (1 << 2)}) {
    db::Bytes packet{flags, 2, 0, 0, 0};
    db::Bytes body{0, 0, 1, 0, 1, 0, 0, 0, 0x80, 16, 0};
    Put(body, 16, 4);
    Put(body, 77, 4);
    body.push_back(0);
    body[0] = static_cast<uint8_t>(body.size());
    packet.insert(packet.end(), body.begin(), body.end());
    Seed(folder, "fuzz_net_packet", "message" + std::to_string(flags), packet);
  }

  // The game-message targets run the capture arena: a machine makes its
  // flags and pads at the top slots of its table (255, side 3's flag, down
  // to 252), and the other owners' ghosts of them sit at slots 3-6.
  {
    const uint32_t ownFlag = (1u << 27) | (255u << 16) | 1;
    const uint32_t ghostOf2 = (2u << 27) | (3u << 16) | 1, ghostOf3 = (3u << 27) | (3u << 16) | 1;
    // A game packet's session header from a player to the host (slot 1)
    // in level 26: no options, its id, a serial and its slot.
    auto header = [](db::Bytes& out, uint32_t id, uint8_t slot) {
      Put(out, 0, 4);
      Put(out, id, 4);
      Put(out, 1, 4);
      Put(out, 26, 2);
      out.push_back(slot);
      out.push_back(1);
    };
    // A whole packet from slot 2 to the host: its header (its id 0x22,
    // slot 2), then a kill of its own ghost, one of slot 3's (refused) and
    // one of the host's flag (refused).
    db::Bytes packet{2, 1};
    header(packet, 0x22, 2);
    for (uint32_t handle : {ghostOf2, ghostOf3, ownFlag}) {
      packet.push_back(0x80 | 2);
      Put(packet, 4, 2);
      Put(packet, handle, 4);
    }
    Seed(folder, "fuzz_game_packet", "kills", packet);
    // The object messages alone: kills (type 2) of the sender's ghost, slot
    // 3's and this machine's flag, on the host from slot 2 and on a client
    // (slot 2) from the host.
    db::Bytes onHost{2, 0x80 + 2};
    for (uint32_t handle : {ghostOf2, ghostOf3, ownFlag}) Put(onHost, handle, 4);
    Seed(folder, "fuzz_object_messages", "kills-host", onHost);
    db::Bytes onClient{1, 0};
    for (uint32_t handle : {(1u << 27) | (3u << 16) | 1, ghostOf3, (2u << 27) | (251u << 16) | 1})
      Put(onClient, handle, 4);
    Seed(folder, "fuzz_object_messages", "kills-client", onClient);
    // The capture items: on the host with one zone, slot 2's vehicle picks
    // up the host's flag and captures it for side 2 (each from slot 2),
    // then a zone's state from slot 2 and the vehicle driving on.
    db::Bytes capture{1, 1};
    for (uint8_t kind : {0, 2}) {
      capture.push_back(0xE0 | kind);
      capture.push_back(0);  // this machine's flag, slot 2's vehicle
      Put(capture, 0, 4);
      Put(capture, 0, 4);
      capture.push_back(2);  // the side scored
      capture.push_back(2);  // from slot 2
    }
    for (uint8_t b : {0x01, 0x02, 0x02, 0x01, 0x02}) capture.push_back(b);
    for (uint8_t b : {0xF1, 0x80, 0x80}) capture.push_back(b);
    Seed(folder, "fuzz_capture_messages", "take-and-capture", capture);
    // Scores on the host: players 1-3 present in teams 0-2, slot 2 reports
    // its death by slot 3 (sequence 1), slot 3 a hit on slot 2, and a
    // table from the host's slot.
    db::Bytes scores{1};
    for (uint32_t p = 1; p <= 16; ++p) scores.push_back(p <= 3 ? uint8_t(0x80 | (p - 1)) : 0);
    scores.push_back(0 | 2 << 2);
    scores.push_back(4);
    Put(scores, 1, 2);
    Put(scores, 3, 2);
    scores.push_back(1 | 3 << 2);
    scores.push_back(4);
    for (uint8_t b : {0x00, 0x00, 0x03, 0x02}) scores.push_back(b);
    scores.push_back(2 | 1 << 2 | 0x80);
    scores.push_back(16);
    for (int i = 0; i < 16; ++i) scores.push_back(0);
    Seed(folder, "fuzz_score_messages", "reports", scores);
    // The session: on the host, slot 2's header (its id 0x22) then its
    // player info; then the slot table losing slot 3, and a step.
    db::Bytes session{1, 0};
    session.push_back(0);  // the known id of slot 2
    session.push_back(0);
    session.push_back(2);
    session.push_back(16);
    header(session, 0x22, 2);
    session.push_back(0);   // no slot change
    session.push_back(60);  // a step of 120 ms
    session.push_back(1);   // one message
    session.push_back(1);   // player info
    session.push_back(32);  // its initials, its name and the rest
    db::Bytes info(32, 0);
    std::memcpy(info.data(), "AN", 2);
    std::memcpy(info.data() + 6, "Ann", 3);
    session.insert(session.end(), info.begin(), info.end());
    session.push_back(0);  // the next header: slot 3's id
    session.push_back(1);
    session.push_back(3);
    session.push_back(0);
    session.push_back(1);  // the slot table changes: slot 3 leaves
    session.push_back(2);
    session.push_back(0);
    session.push_back(60);
    Seed(folder, "fuzz_session_messages", "info-and-leave", session);
  }

  // Update records from owner 2: a whole one, a creation from a template
  // and one with class data.
  {
    const uint32_t handle = (2u << 27) | (1u << 16) | 1;
    db::Bytes all{2};
    Put(all, handle, 4);
    Put(all, 0x4000, 2);
    Put(all, 0x63FF, 2);
    for (uint32_t word : {5u, 0x00030001u, 0u, 0u, 0x01020304u, 0x00100010u, 0x00200020u}) Put(all, word, 4);
    for (uint32_t half : {100u, 20u, 300u, 2u, 900u, 1000u}) Put(all, half, 2);
    Put(all, 4, 2);
    Put(all, 0xAABBCCDD, 4);
    Seed(folder, "fuzz_object_update", "whole", all);
    db::Bytes made{2};
    Put(made, (2u << 27) | (5u << 16) | 3, 4);
    Put(made, 0x4000, 2);
    Put(made, 0x0081, 2);
    Put(made, 1, 4);
    for (uint32_t half : {10u, 0u, 10u}) Put(made, half, 2);
    Seed(folder, "fuzz_object_update", "made", made);
    // An item station (template 1) made, then its class data: the
    // dispenser's byte, mode 4 with progress A and B and the user.
    db::Bytes station{2};
    const uint32_t stationHandle = (2u << 27) | (6u << 16) | 3;
    Put(station, stationHandle, 4);
    Put(station, 0x4001, 2);
    Put(station, 0x0001, 2);
    Put(station, 1, 4);
    Put(station, stationHandle, 4);
    Put(station, 0x4001, 2);
    Put(station, 0x0201, 2);
    Put(station, 2, 4);
    Put(station, 10, 2);
    for (uint8_t b : {0x00, 0x04 | 0x08 | 0x20 | 0x80, 0x34, 0x12, 0xFF, 0xFF}) station.push_back(b);
    Put(station, stationHandle, 4);
    Seed(folder, "fuzz_object_update", "station", station);
  }

  // The ordnance's update records from owner 2 to its ghost of a class
  // (the pick its object's, the template's id its class's): its flags, life
  // state 1 (death) or 0 (removal), side, graphic, hit points and the extra
  // bytes of class data; the last byte picks the object killed halfway
  // through the frames.
  const auto ordnance = [&](uint8_t pick, uint16_t templateId, uint8_t life, uint8_t extra, uint8_t victim,
                            const std::string& name) {
    db::Bytes record;
    Put(record, 0, 4);
    Put(record, 0x4000 + templateId, 2);
    Put(record, 0x1 | 0x2 | 0x8 | 0x100 | 0x2000 | 0x200, 2);
    Put(record, 2, 4);
    Put(record, 0x0107, 2);
    record.insert(record.end(), {life, 2});
    Put(record, (1u << 27) | (1u << 16) | 1, 4);
    Put(record, 1, 2);
    Put(record, 40, 2);
    Put(record, extra, 2);
    for (uint8_t i = 0; i < extra; ++i) record.push_back(static_cast<uint8_t>(i * 37 + templateId));
    db::Bytes input{2, pick, static_cast<uint8_t>(record.size())};
    input.insert(input.end(), record.begin(), record.end());
    input.push_back(victim);
    Seed(folder, "fuzz_ordnance_update", name, input);
  };
  // The target holds its 35 dynamic classes on this machine (picks 0 to
  // 34), then as owner 2's ghosts (from 35) and owner 3's: the ghost of the
  // dynamic class k is pick 35 + k.
  constexpr uint8_t kDynamicClasses = 35;
  const auto ghost = [](int k) { return static_cast<uint8_t>(kDynamicClasses + k); };
  // Picks 19 to 25 and owner 2's first twelve with 0, 2, 10, 12 or 22
  // bytes; the sixth object killed.
  for (uint8_t k = 0; k < 19; ++k)
    for (uint8_t life : {1, 0})
      for (uint8_t extra : {0, 2, 10, 12, 22})
        ordnance(static_cast<uint8_t>(k < 7 ? 19 + k : ghost(k - 7)), k, life, extra, 5,
                 "class" + std::to_string(k) + "-life" + std::to_string(life) + "-extra" + std::to_string(extra));
  // Owner 2's homing missile, guided projectile and transfer pod (templates
  // 30 to 32), this machine's of the same class killed.
  for (uint8_t k = 0; k < 3; ++k)
    for (uint8_t life : {1, 0})
      ordnance(ghost(19 + k), static_cast<uint16_t>(30 + k), life, 0, static_cast<uint8_t>(21 + k),
               "guided" + std::to_string(k) + "-life" + std::to_string(life));
  // Owner 2's transmitter, barrier, site, field, path mover, script actor,
  // scripted sequence, flyer and wanderer (templates 35 to 43, the dynamic
  // classes 26 to 34) with none or 12 bytes of class data, dying or
  // removed, this machine's of the same class killed.
  for (uint8_t k = 0; k < 9; ++k)
    for (uint8_t life : {1, 0})
      for (uint8_t extra : {0, 12})
        ordnance(ghost(26 + k), static_cast<uint16_t>(35 + k), life, extra, static_cast<uint8_t>(26 + k),
                 "guard" + std::to_string(k) + "-life" + std::to_string(life) + "-extra" + std::to_string(extra));

  // Owner 2 makes a ghost vehicle (template 27) of a handle of its own, its
  // record holding three held handles: one of its own objects, one of this
  // machine's and one of nothing.
  {
    db::Bytes record;
    Put(record, (2u << 27) | (77u << 16) | 5, 4);
    Put(record, 0x4000 + 27, 2);
    Put(record, 0x1 | 0x80 | 0x200, 2);
    Put(record, 1, 4);
    for (uint32_t half : {600u, 100u, 1200u}) Put(record, half, 2);
    Put(record, 22, 2);
    Put(record, 5 | 1 << 4 | 2 << 5 | 3 << 8 | 0xC << 12, 2);
    Put(record, 0xFF80, 2);
    for (uint32_t word : {40000u, 3u, 0x1234u}) Put(record, word, 2);
    for (uint32_t held : {(2u << 27) | (20u << 16) | 1, (1u << 27) | (1u << 16) | 1, 0xFFFFFFFFu}) Put(record, held, 4);
    db::Bytes input{2, 0x80, static_cast<uint8_t>(record.size())};
    input.insert(input.end(), record.begin(), record.end());
    input.push_back(37);
    Seed(folder, "fuzz_ordnance_update", "vehicle-made", input);
  }

  // The race's standings from the host's slot 1 to a client with a manager
  // (two racers, one off course), the same on the host, to a client
  // without a manager and cut short, and from a client's slot.
  {
    db::Bytes standings;
    for (uint8_t i = 0; i < 16; ++i) standings.push_back(static_cast<uint8_t>(i | (15 - i) << 4));
    Put(standings, 0x1 | 0x3 << 2, 4);
    Put(standings, 0, 2);
    Put(standings, 0x3, 2);
    for (uint32_t half : {40u, 12u, 300u}) Put(standings, half, 2);
    standings.push_back(2);
    for (uint32_t half : {0u, 30u, 200u}) Put(standings, half, 2);
    standings.insert(standings.end(), {1, 3});
    const auto seed = [&](const char* name, uint8_t choices, uint8_t sender, size_t length) {
      db::Bytes input{choices, sender};
      input.insert(input.end(), standings.begin(), standings.begin() + static_cast<ptrdiff_t>(length));
      Seed(folder, "fuzz_race_standings", name, input);
    };
    seed("client", 2 | 4, 1, standings.size());
    seed("host", 1 | 2 | 4, 1, standings.size());
    seed("no-manager", 4, 1, standings.size());
    seed("short", 2 | 4, 1, standings.size() - 1);
    seed("from-a-client", 2, 3, standings.size());
  }

  // The player's messages from slot 2: a vehicle's 10 bytes of extra data
  // (form 2), then 8, 9 and 20 naming the objects by index (4 is slot 2's
  // vehicle, 1 a body of this machine's) at their full lengths, and a ghost
  // update.
  {
    db::Bytes messages{2, 0, 1, 10};
    Put(messages, 2, 4);
    Put(messages, 0, 4);
    Put(messages, 0, 2);
    messages.insert(messages.end(), {1, 1, 4, 7, 4, 2, 1, 4, 7, 3, 4, 3, 4});
    Seed(folder, "fuzz_player", "messages", messages);
  }

  // Particle spawns ahead of the fuzz target's camera on level 22's
  // lakeshore: the expiring kinds and the debris, with and without an
  // owner, thrown down; then messages of other families, kinds and lengths.
  {
    const auto spawn = [](db::Bytes& out, bool withOwner, uint32_t family, uint32_t kind, int32_t x, int32_t y,
                          int32_t z, int32_t vx, int32_t vy) {
      out.push_back(static_cast<uint8_t>((withOwner ? 20 : 16) << 1 | (withOwner ? 1 : 0)));
      for (int32_t word : {x, y, z, vx, vy, 300}) Put(out, static_cast<uint32_t>(word) & 0xFFFF, 2);
      Put(out, family << 16 | kind, 4);
      if (withOwner) Put(out, (2u << 27) | (5u << 16) | 3, 4);
    };
    db::Bytes fire, debris, others;
    uint32_t k = 0;
    for (uint32_t kind : {1u, 11u, 12u})
      for (int32_t y : {400, 1500}) spawn(fire, (k++ & 1) != 0, 0, kind, 10000 + 400 * int32_t(k), y, 16384, -200, 900);
    for (uint32_t kind = 2; kind <= 7; ++kind)
      spawn(debris, (kind & 1) != 0, 1, kind, 10500, 1500, 15800 + 200 * int32_t(kind), -1500, -9000);
    spawn(others, false, 2, 8, 10000, 1200, 16384, 0, 0);
    spawn(others, true, 0, 2, 10000, 1200, 16384, 0, 0);
    spawn(others, false, 1, 11, 10000, 1200, 16384, 0, 0);
    spawn(others, false, 7, 1, 10000, 1200, 16384, 0, 0);
    others.insert(others.end(), {15 << 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 0, 0});
    others.insert(others.end(), {16 << 1 | 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 4, 0, 1, 0});
    Seed(folder, "fuzz_particle_messages", "fire", fire);
    Seed(folder, "fuzz_particle_messages", "debris", debris);
    Seed(folder, "fuzz_particle_messages", "others", others);
  }

  // Handle-table operations: owners, slots, then a spread of operations.
  {
    db::Bytes ops{3, 1};
    for (int i = 0; i < 96; ++i) ops.insert(ops.end(), {uint8_t(i % 9), uint8_t(i * 7), uint8_t(i % 3), 0, 0, 0});
    Seed(folder, "fuzz_objtable", "spread", ops);
  }

  // Path nodes: a chain, a circle and a branch, of distinct ids.
  {
    db::Bytes chain{1}, circle{1}, branch{1};
    for (uint8_t id = 0; id < 12; ++id) chain.insert(chain.end(), {id, uint8_t(id + 1)});
    for (uint8_t id = 20; id < 28; ++id) circle.insert(circle.end(), {id, uint8_t(id == 27 ? 20 : id + 1)});
    branch.insert(branch.end(), {40, 41, 41, 42, 43, 41, 42, 83, 44, 40});
    Seed(folder, "fuzz_path_nodes", "chain", chain);
    Seed(folder, "fuzz_path_nodes", "circle", circle);
    Seed(folder, "fuzz_path_nodes", "branch", branch);
  }

  // The 3D renderer's slots, each with a record of a small triangle's or
  // quad's corners in the frame and a texture.
  for (int choice = 0; choice < 44; ++choice) {
    db::Bytes input{static_cast<uint8_t>(choice), 1};
    const int16_t corners[4][2] = {{40, 30}, {200, 50}, {120, 180}, {30, 170}};
    for (const auto& c : corners) {
      Put(input, static_cast<uint16_t>(c[0]), 2);
      Put(input, static_cast<uint16_t>(c[1]), 2);
      Put(input, 0x2000, 4);
    }
    for (int i = 0; i < 64; ++i) input.push_back(static_cast<uint8_t>(0x40 + i * 3));
    Seed(folder, "fuzz_d3d_primitives", "slot" + std::to_string(choice), input);
  }

  // Creature templates and a level with objects and properties, as the
  // loader keeps them; the header picks records and a property list.
  db::ObjectTemplateData plain, dynamic, classy;
  plain.typeMinusOne = 0;
  dynamic.typeMinusOne = 2;
  dynamic.lists = 0x107;
  dynamic.dynamic = db::DynamicTemplate{};
  classy.typeMinusOne = 5;
  classy.dynamic = db::DynamicTemplate{};
  classy.classData = db::Bytes(24, 3);
  const db::RelocatableBlock creatures = db::CreatureBlock({plain, dynamic, classy, dynamic});
  db::LevelData level;
  level.timeLimit = 120000;
  level.flags = 0x800;
  level.countdown = 3;
  level.variationMax = 2;
  level.musicTrack = 4;
  level.deathLimit = 5;
  level.lightPeriod = 10;
  level.lightSteps = {1, 2, 3};
  db::LevelObject object;
  object.templateId = 1;
  object.x = 500;
  object.z = 700;
  object.properties = {
      {0x00010002, db::PropertyU16(7)}, {0x00020004, db::PropertyI32(-9)}, {0x00030006, db::PropertyVector(1, 2, 3)}};
  level.objects = {object, object};
  const db::RelocatableBlock levels = db::LevelBlock({level});
  // Four inputs over the blocks, each picking another property list.
  auto seedRecords = [&](const db::RelocatableBlock& templates, const db::RelocatableBlock& levelBlock,
                         const std::string& name) {
    for (uint8_t list = 0; list < 4; ++list) {
      db::Bytes input;
      Put(input, static_cast<uint32_t>(templates.block.size()), 2);
      for (size_t n = 0; n < 4; ++n) input.push_back(static_cast<uint8_t>(templates.entries[n] / 4));
      input.insert(input.end(), {static_cast<uint8_t>(list * 6), static_cast<uint8_t>(list & 1)});
      input.insert(input.end(), templates.block.begin(), templates.block.end());
      input.insert(input.end(), levelBlock.block.begin(), levelBlock.block.end());
      Seed(folder, "fuzz_object_records", name + std::to_string(list), input);
    }
  };
  seedRecords(creatures, levels, "list");
  // The loose bodies (a crate, a barrel, a fuse bomb, a lamp; a drum in
  // place of the crate) with their waking, damage and smoke keys.
  db::LevelData bodies = level;
  bodies.objects[0].properties = {{16, {1}}, {17, {0}}, {18, {1}}, {19, {1}}, {0x00020004, db::PropertyI32(-9)}};
  const db::RelocatableBlock bodyLevels = db::LevelBlock({bodies});
  for (uint16_t first : {20, 57}) {
    std::vector<db::ObjectTemplateData> types;
    for (uint16_t type : {first, uint16_t(59), uint16_t(82), uint16_t(73)}) {
      db::ObjectTemplateData t = dynamic;
      t.typeMinusOne = uint16_t(type - 1);
      types.push_back(t);
    }
    seedRecords(db::CreatureBlock(types), bodyLevels, "bodies" + std::to_string(first) + "-");
  }
  // The player's vehicle and the plain mobile objects with their mobile
  // block whole (weapon set, second mount, awareness, death style, noises)
  // and the keys 16 to 18.
  {
    std::vector<db::ObjectTemplateData> mobiles;
    for (uint16_t type : {2, 7, 33, 2}) {
      db::ObjectTemplateData t = dynamic;
      t.typeMinusOne = uint16_t(type - 1);
      t.classData = db::Bytes(20, 0);
      t.classData[0] = 3;
      t.classData[4] = 1;
      t.classData[6] = 0xC4;
      t.classData[7] = 0x09;
      mobiles.push_back(t);
    }
    seedRecords(db::CreatureBlock(mobiles), bodyLevels, "mobiles");
  }
  // The lamps, flare, fades, emitter, proxy and block zone, with their keys.
  const auto kind = [](uint16_t type, bool dynamic, db::Bytes data) {
    db::ObjectTemplateData t;
    t.typeMinusOne = static_cast<uint16_t>(type - 1);
    if (dynamic) t.dynamic = db::DynamicTemplate{};
    t.classData = std::move(data);
    return t;
  };
  const db::Bytes lamp{90, 80, 40, 1, 0xB0, 0x04}, block{0xDC, 0x05, 120, 0, 3, 0, 0, 0};
  const db::Bytes zone{0x90, 1, 0, 0, 0xD0, 7, 0, 0, 0x40, 6};
  const std::vector<std::vector<db::ObjectTemplateData>> sets = {
      {kind(19, false, lamp), kind(54, false, lamp), kind(44, true, {}), kind(86, false, block)},
      {kind(22, false, {}), kind(65, false, {}), kind(66, true, {}), kind(74, true, zone)}};
  db::LevelObject lit;
  lit.properties = {{3, {200}}, {6, {1}}, {7, db::PropertyU16(900)}, {2, block}};
  db::LevelObject boxed;
  boxed.properties = {{16, db::PropertyU16(3000)}, {17, db::PropertyU16(1000)}, {18, db::PropertyU16(300)}};
  db::LevelData lights;
  lights.objects = {lit, boxed};
  const db::RelocatableBlock lightLevels = db::LevelBlock({lights});
  for (size_t k = 0; k < sets.size(); ++k) {
    const db::RelocatableBlock made = db::CreatureBlock(sets[k]);
    db::Bytes input;
    Put(input, static_cast<uint32_t>(made.block.size()), 2);
    for (size_t n = 0; n < 4; ++n) input.push_back(static_cast<uint8_t>(made.entries[n] / 4));
    input.insert(input.end(), {static_cast<uint8_t>(6 * k), 0});
    input.insert(input.end(), made.block.begin(), made.block.end());
    input.insert(input.end(), lightLevels.block.begin(), lightLevels.block.end());
    Seed(folder, "fuzz_object_records", "lights" + std::to_string(k), input);
  }
  // The triggers, gates, guards, barrier, deformer, site, zone, field,
  // scripted objects, flyers and turret, four to a block, each level
  // object with the keys of its class: radii, seconds, hints, links, item
  // ids, half lengths and pulses, and a key-16 record block of three node
  // ids.
  {
    db::Bytes deformer(16, 0);
    for (const auto& [word, value] :
         {std::pair<int, uint16_t>{2, 1024}, {3, 1024}, {4, 300}, {5, 2000}, {6, 3000}, {7, 3000}}) {
      deformer[2 * word] = static_cast<uint8_t>(value);
      deformer[2 * word + 1] = static_cast<uint8_t>(value >> 8);
    }
    const db::Bytes zonePart{0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    const std::vector<std::vector<db::ObjectTemplateData>> guards = {
        {kind(42, false, {}), kind(50, false, {}), kind(63, false, {}), kind(64, false, {})},
        {kind(52, true, {}), kind(94, false, {}), kind(48, false, {}), kind(69, true, {})},
        {kind(83, false, deformer), kind(84, true, {}), kind(46, false, zonePart), kind(18, true, {})},
        {kind(78, true, {}), kind(88, true, {}), kind(90, true, {}), kind(61, true, {})},
        {kind(93, true, {}), kind(17, true, {}), kind(55, true, {}), kind(36, true, db::Bytes(40, 0))}};
    db::LevelData keyed = level;
    keyed.objects[0].properties = {
        {3, db::PropertyU16(1000)}, {4, db::PropertyU16(3)},  {5, db::PropertyI32(30)},   {6, db::PropertyI32(1)},
        {16, db::PropertyI32(600)}, {17, db::PropertyI32(6)}, {18, db::PropertyU16(122)}, {19, {1}},
        {20, db::PropertyI32(15)}};
    keyed.objects[1].properties = {
        {3, db::PropertyI32(2)}, {4, db::PropertyU16(0)}, {9, db::PropertyU16(122)}, {16, db::PropertyI32(1)}};
    keyed.dataProperties = {db::PathMoverRecordProperty(1, 1, 2, 1)};
    const db::RelocatableBlock keyedLevels = db::LevelBlock({keyed});
    for (size_t k = 0; k < guards.size(); ++k)
      seedRecords(db::CreatureBlock(guards[k]), keyedLevels, "guards" + std::to_string(k) + "-");
  }
  // The ordnance: a fuse shell with after-bursts, a sticky shell, a flat
  // proximity shell and a charge, whose fuse is key 16 of the level's list.
  {
    std::vector<db::ObjectTemplateData> ordnance;
    for (const uint16_t type : {26, 27, 38, 29}) {
      db::ObjectTemplateData t = dynamic;
      t.typeMinusOne = static_cast<uint16_t>(type - 1);
      t.classData = db::Bytes(28, 0);
      t.classData[0] = 200;  // blast damage
      t.classData[6] = 4;    // outer radius 1024
      t.classData[12] = 3;   // after-bursts
      t.classData[16] = type == 26 ? 1 : 0;
      t.classData[20] = 1;  // flat
      t.classData[25] = 6;  // range 1536
      ordnance.push_back(t);
    }
    const db::RelocatableBlock shells = db::CreatureBlock(ordnance);
    db::LevelData fused = level;
    fused.objects[0].templateId = 3;
    fused.objects[0].properties = {{16, db::PropertyI32(4000)}, {15, db::PropertyU16(2)}};
    const db::RelocatableBlock fusedLevels = db::LevelBlock({fused});
    for (uint8_t list = 0; list < 4; ++list) {
      db::Bytes input;
      Put(input, static_cast<uint32_t>(shells.block.size()), 2);
      for (size_t n = 0; n < 4; ++n) input.push_back(static_cast<uint8_t>(shells.entries[n] / 4));
      input.insert(input.end(), {static_cast<uint8_t>(list * 6), 0});
      input.insert(input.end(), shells.block.begin(), shells.block.end());
      input.insert(input.end(), fusedLevels.block.begin(), fusedLevels.block.end());
      Seed(folder, "fuzz_object_records", "ordnance" + std::to_string(list), input);
    }
  }
  // The sample's ordnance, loose bodies and lights, four templates a seed,
  // over level 24's objects and their properties.
  {
    db::ObjectTemplateData none;
    none.typeMinusOne = 0xFFFF;
    std::vector<db::ObjectTemplateData> sample;
    db::AddSampleOrdnanceTemplates(sample, none);
    std::vector<db::ObjectTemplateData> ordnance;
    for (const db::ObjectTemplateData& t : sample)
      if (t.typeMinusOne != 0xFFFF) ordnance.push_back(t);
    db::LevelData yard;
    yard.objects = db::SampleOrdnanceLevelObjects();
    const db::RelocatableBlock yardBlock = db::LevelBlock({yard});
    for (size_t first = 0; first + 4 <= ordnance.size(); first += 4) {
      const db::RelocatableBlock four =
          db::CreatureBlock({ordnance.begin() + long(first), ordnance.begin() + long(first) + 4});
      db::Bytes input;
      Put(input, static_cast<uint32_t>(four.block.size()), 2);
      for (size_t n = 0; n < 4; ++n) input.push_back(static_cast<uint8_t>(four.entries[n] / 4));
      input.insert(input.end(), {static_cast<uint8_t>(first * 3), 0});
      input.insert(input.end(), four.block.begin(), four.block.end());
      input.insert(input.end(), yardBlock.block.begin(), yardBlock.block.end());
      Seed(folder, "fuzz_object_records", "ordnance" + std::to_string(first / 4), input);
    }
  }
  // The sample's exit gate, marker and level machines, four templates a
  // seed, over level 22's gate and markers and level 18's machines with
  // the trigger's link list.
  {
    db::ObjectTemplateData none;
    none.typeMinusOne = 0xFFFF;
    std::vector<db::ObjectTemplateData> sample(32, none);
    db::AddSampleExitTemplates(sample);
    std::vector<db::ObjectTemplateData> exits;
    for (const db::ObjectTemplateData& t : sample)
      if (t.typeMinusOne != 0xFFFF) exits.push_back(t);
    db::LevelData machines;
    machines.objects = db::SampleExitLevel22Objects();
    db::AddSampleExitLevel18Objects(machines.objects);
    const db::RelocatableBlock machineBlock = db::LevelBlock({machines});
    for (size_t first = 0; first + 4 <= exits.size(); first += 2) {
      const db::RelocatableBlock four =
          db::CreatureBlock({exits.begin() + long(first), exits.begin() + long(first) + 4});
      for (uint8_t list = 0; list < 8; list += 3) {
        db::Bytes input;
        Put(input, static_cast<uint32_t>(four.block.size()), 2);
        for (size_t n = 0; n < 4; ++n) input.push_back(static_cast<uint8_t>(four.entries[n] / 4));
        input.insert(input.end(), {static_cast<uint8_t>(list * 7), 0});
        input.insert(input.end(), four.block.begin(), four.block.end());
        input.insert(input.end(), machineBlock.block.begin(), machineBlock.block.end());
        Seed(folder, "fuzz_object_records", "exits" + std::to_string(first) + "-" + std::to_string(list), input);
      }
    }
  }
  for (uint8_t first : {0, 1}) {
    db::Bytes input{first};
    input.insert(input.end(), levels.block.begin(), levels.block.end());
    Seed(folder, "fuzz_level", "level" + std::to_string(first), input);
  }
  // A level whose briefing uses every step kind, its pointer words as the
  // loader leaves them (block offset + 1); the second seed's last byte
  // keeps the table word in the block and takes longer steps.
  {
    db::LevelData briefed = level;
    briefed.objects = {object};
    briefed.briefing = {db::BriefingWord(10, 3, 8),
                        db::BriefingWord(5, 5, 8),
                        db::BriefingText(20, 896),
                        db::BriefingText(20, 0, 1),
                        db::BriefingFly(30, 1, 90, 40, 300),
                        db::BriefingWord(5, 1, 8),
                        db::BriefingPlain(5, 9),
                        db::BriefingWord(10, 6, 1),
                        db::BriefingWord(10, 6, 0),
                        db::BriefingModel(20, 3, 0, 0, 400, 0, 0),
                        db::BriefingWord(5, 4, 8),
                        db::BriefingZoom(10, 0x4000),
                        db::BriefingWord(5, 3, 2),
                        db::BriefingPlain(20, 7)};
    db::RelocatableBlock block = db::LevelBlock({briefed});
    for (uint32_t at : block.fixups) {
      uint32_t word;
      std::memcpy(&word, &block.block[at], 4);
      word += 1;
      std::memcpy(&block.block[at], &word, 4);
    }
    for (uint8_t selector : {uint8_t(0), uint8_t(0x82)}) {
      db::Bytes input{0};
      input.insert(input.end(), block.block.begin(), block.block.end());
      input.push_back(selector);
      Seed(folder, "fuzz_level", "briefing" + std::to_string(selector), input);
    }
  }

  // The map's header, its lines' byte counts and furniture lists, from the
  // sample's map; the cells come from a hash of the input.
  if (mapSection.size() < 4 + 527380) throw std::runtime_error("the sample's map is short");
  const auto record = mapSection.begin() + 4;
  db::Bytes map(record, record + 20);
  map.insert(map.end(), record + 524308, record + 524308 + 1024);
  map.insert(map.end(), record + 527380, mapSection.end());
  Seed(folder, "fuzz_map", "sample", map);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  try {
    const fs::path folder = argv[1];
    const db::SampleSet sample = db::MakeSampleSet();
    Seed(folder, "fuzz_preload", "sample", db::EncodePreload(sample.preload));
    {
      // Kinds 1 burn, 2 chain, 3 explode, 4 drop, 5 break; a row of each;
      // fine cells; a hit, a blast, a trigger, a ray and two seconds.
      db::Bytes furniture(512, 0);
      const uint8_t kinds[5][2] = {{2, 7}, {1, 14}, {3, 3}, {2, 35}, {3, 0}};
      for (int k = 0; k < 5; ++k) furniture[2 * (k + 1)] = kinds[k][0], furniture[2 * (k + 1) + 1] = kinds[k][1];
      furniture.push_back(20);
      for (uint8_t p = 0; p < 20; ++p)
        furniture.insert(furniture.end(), {uint8_t(4 + p % 5), uint8_t(4 + p / 5), 0, uint8_t(1 + p / 4)});
      furniture.push_back(0);
      furniture.insert(furniture.end(), {0, 0x30, 2,    0, 0,    0x30, 2, 0x70, 0x17, 2, 0,  // hit at (560, 560)
                                         1, 0x90, 2,    0, 0,    0x90, 2, 0xB8, 0x0B, 9, 50, 0, 0, 4,  // blast
                                         2, 0x00, 3,    0, 0,    0x70, 2,                              // trigger
                                         7, 0,    0,    0, 4,    0,    0, 0,    0x10, 0, 4,  0, 0,     // a ray
                                         4, 0x20, 0x4E, 4, 0x20, 0x4E});
      Seed(folder, "fuzz_furniture", "rows", furniture);
    }
    // The sample set's sounds, played at full volume, pitch 1.0, centred.
    const std::vector<db::SoundRecord> sounds = db::SampleSoundRecords();
    const auto soundCount = static_cast<uint8_t>(std::min<size_t>(sounds.size(), 16));
    Seed(folder, "fuzz_sound", "sample",
         Join({db::Bytes{static_cast<uint8_t>(soundCount - 1), 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
               db::SoundFXSection(sounds)}));
    // The same records cut to 256 samples each: cheap to load and mix.
    std::vector<db::SoundRecord> shortSounds(sounds.begin(), sounds.begin() + soundCount);
    for (db::SoundRecord& sound : shortSounds)
      if (sound.samples.size() > 256) sound.samples.resize(256);
    Seed(folder, "fuzz_sound", "short",
         Join({db::Bytes{static_cast<uint8_t>(soundCount - 1), 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0},
               db::SoundFXSection(shortSounds)}));
    // Each type's section from the kit's overlay, or where the kit holds
    // none of it, from its display variant or the first level.
    const auto section = [&](int type) -> const db::Bytes* {
      for (const auto& [id, variant] :
           {std::pair{0, int(db::kBase)}, {0, int(db::kDisplayVariant)}, {10, int(db::kBase)}})
        if (const db::Bytes* found = SectionOf(sample, id, variant, type)) return found;
      return nullptr;
    };
    for (int type = 0; type < db::kTypeCount; ++type) {
      const db::Bytes* bytes = section(type);
      if (!bytes) continue;
      if (type == db::kMap) {
        Seed(folder, "fuzz_resources_map", "sample", *bytes);
        continue;
      }
      db::Bytes input{static_cast<uint8_t>(type)};
      input.insert(input.end(), bytes->begin(), bytes->end());
      Seed(folder, "fuzz_resources", "type" + std::to_string(type), input);
    }
    const db::Bytes* map = section(db::kMap);
    if (!map) throw std::runtime_error("the sample set has no map");
    SeedRecordsAndMessages(folder, *map);
    SeedCreatureRecords(folder);
    // Three Number words, the creature block and a level, as that target's
    // preload places them.
    const db::Bytes* creatures = section(db::kCreature);
    const db::Bytes* level = section(db::kLevel);
    if (!creatures || !level) throw std::runtime_error("the sample set has no creatures or no level");
    Seed(folder, "fuzz_overlay", "sample",
         Join({db::WordSection({1, 2, 3}), *creatures, *level, db::WordSection({4, 5})}));
    const std::string settings =
        "zoltaric registry 1\n# kept as typed\n[\"Software\\\\Zoltaric\\\\Settings\"]\n"
        "\"Player Name\"=\"Ann \\x22A\\x22\"\n\"Resolution\"=dword:00000002\n"
        "[\"Software\\\\Zoltaric\\\\Settings\\\\Key Selections\"]\n\"Fire\"=dword:1d\n";
    Seed(folder, "fuzz_registry", "settings", db::Bytes(settings.begin(), settings.end()));
    // The sample's first three slots; the same with a damaged first copy and with
    // both copies of the second slot's name block damaged; a cut file.
    db::Bytes save = db::SaveFile(
        {db::SaveState("RACER", 22, 5025), db::SaveState("Opal", 22, 372), db::SaveState("Dorvish", 1, 61)});
    Seed(folder, "fuzz_savefile", "sample", save);
    db::DamageSaveBlock(save, 0, 0, 0);
    Seed(folder, "fuzz_savefile", "damaged-copy", save);
    db::DamageSaveBlock(save, 1, 0, 0);
    db::DamageSaveBlock(save, 1, 0, 1);
    Seed(folder, "fuzz_savefile", "damaged-slot", save);
    Seed(folder, "fuzz_savefile", "cut", db::Bytes(save.begin(), save.begin() + db::kSaveSlotFileBytes + 700));
    // Saved games as the level reads them: one with a player's items, hints
    // and said-once items, one with the level's block alone, a cut one.
    db::SavePlayer racer;
    racer.items = {1, 4, 50, 152, 160, 3};
    racer.seenHints = {0, 46, 48};
    const db::Bytes held = db::SaveState("RACER", 22, 5025, {}, db::SavePlayerBlock(racer));
    Seed(folder, "fuzz_savefile_level", "player", held);
    Seed(folder, "fuzz_savefile_level", "level-only", db::SaveState("Opal", 22, 372));
    Seed(folder, "fuzz_savefile_level", "cut", db::Bytes(held.begin(), held.begin() + 1000));
    // Found by this target: whole CRCs over a player's block of counters and
    // remembered weapons out of range, counter 1, the charge and rounds at
    // the ends of an i32.
    db::Bytes crafted = db::SavePlayerBlock({{1, 4, 14, 50, 152, 160, 168}, {}});
    for (const auto& [at, word] : std::initializer_list<std::pair<size_t, uint32_t>>{{24, 0x7FFFFFFF},
                                                                                     {32, 0x80000000},
                                                                                     {36, 0x7FFFFFFF},
                                                                                     {44, 0x7FFFFFFF},
                                                                                     {52, 0x7FFFFFFF},
                                                                                     {56, 0x80000000},
                                                                                     {60 + 16, 0x7FFFFFFF},
                                                                                     {60 + 40, 0x80000000}})
      for (int i = 0; i < 4; ++i) crafted[at + i] = static_cast<uint8_t>(word >> (8 * i));
    Seed(folder, "fuzz_savefile_level", "crafted-ranges", db::SaveState("CRAFTED", 22, 60, {}, crafted));
    Seed(folder, "fuzz_shape", "cube", db::Shape_Cube(228, 1, 0x01, 100));
    Seed(folder, "fuzz_shape", "wedge", db::Shape_MirroredWedge(2));
    SeedFiles(folder, "fuzz_effects", [](const fs::path& at) { WriteEffectProjects(at); });
    SeedFiles(folder, "fuzz_effect_project", [](const fs::path& at) { WriteEffectProjects(at); });
    // One slot between whole ones: before it, after it, and the last one cut.
    {
      db::Bytes slot = db::SaveFile({db::SaveState("Opal", 22, 372)});
      Seed(folder, "fuzz_saveslot", "between", Join({db::Bytes{1 | 2 << 2}, slot}));
      Seed(folder, "fuzz_saveslot", "first", Join({db::Bytes{0 | 3 << 2}, slot}));
      Seed(folder, "fuzz_saveslot", "cut-last", Join({db::Bytes{2}, db::Bytes(slot.begin(), slot.end() - 1)}));
      db::DamageSaveBlock(slot, 0, 4, 0);
      Seed(folder, "fuzz_saveslot", "damaged", Join({db::Bytes{1 | 1 << 2}, slot}));
      // Cut short before three whole slots, which then read damaged, every
      // one: a delete still drops the slot chosen.
      Seed(folder, "fuzz_saveslot", "misaligned",
           Join({db::Bytes{3 << 2}, db::Bytes(slot.begin(), slot.begin() + 1975)}));
    }
    const std::string script =
        "zoltaric input 1\n# the title, then a new game\n10 down Enter\n12 up Enter\n40 down Down\n41 up Down\n"
        "60 shot menu.png\n";
    Seed(folder, "fuzz_scripted_input", "walk", db::Bytes(script.begin(), script.end()));
    const std::string waiting =
        "zoltaric input 1\n900 wait level 26\n0 down Tab\n2 up Tab\n30 state team.txt\n40 shot team.png\n";
    Seed(folder, "fuzz_scripted_input", "wait-level", db::Bytes(waiting.begin(), waiting.end()));
    // WAV headers: 16-bit stereo, 8-bit mono after a LIST chunk, float.
    for (const auto& [name, encoding, channels, rate, bits, list] : {std::tuple{"stereo", 1, 2, 44100u, 16, false},
                                                                     {"mono-list", 1, 1, 22050u, 8, true},
                                                                     {"float", 3, 2, 48000u, 32, false}}) {
      db::Bytes wav{'R', 'I', 'F', 'F'};
      Put(wav, 4000, 4);
      wav.insert(wav.end(), {'W', 'A', 'V', 'E'});
      if (list) {
        wav.insert(wav.end(), {'L', 'I', 'S', 'T', 5, 0, 0, 0, 'I', 'N', 'F', 'O', 'x', 0});
      }
      wav.insert(wav.end(), {'f', 'm', 't', ' ', 16, 0, 0, 0});
      Put(wav, uint32_t(encoding), 2);
      Put(wav, uint32_t(channels), 2);
      Put(wav, rate, 4);
      Put(wav, rate * uint32_t(channels * bits / 8), 4);
      Put(wav, uint32_t(channels * bits / 8), 2);
      Put(wav, uint32_t(bits), 2);
      wav.insert(wav.end(), {'d', 'a', 't', 'a', 64, 0, 0, 0});
      wav.resize(wav.size() + 64, 0x80);
      Seed(folder, "fuzz_track_header", name, wav);
    }
    // Small movies in both of the sample set's codecs, one with sound.
    SeedFiles(folder, "fuzz_movie", [](const fs::path& at) {
      MovieDescription movie;
      movie.width = 16;
      movie.height = 12;
      movie.frames = 3;
      movie.picture = [&movie](uint32_t n, uint8_t* bgr, uint32_t stride) {
        for (uint32_t y = 0; y < movie.height; ++y)
          for (uint32_t x = 0; x < movie.width * 3; ++x)
            bgr[y * stride + x] = static_cast<uint8_t>(n * 40 + x * 5 + y * 9);
      };
      WriteMovie(at / "raw.avi", movie);
      movie.ffv1 = true;
      movie.toneHz = 440;
      WriteMovie(at / "ffv1.avi", movie);
      // Small ones, cheap to run: one frame, and two with a fifteenth of a
      // second of sound.
      movie.width = 8;
      movie.height = 6;
      movie.fps = 30;
      movie.frames = 1;
      movie.ffv1 = false;
      movie.toneHz = 0;
      WriteMovie(at / "one-frame.avi", movie);
      movie.frames = 2;
      movie.ffv1 = true;
      movie.toneHz = 660;
      WriteMovie(at / "short-sound.avi", movie);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_fuzz_corpus: %s\n", e.what());
    return 1;
  }
  return 0;
}
