// The transport's send, as far as the game's messages reach it: every
// message is noted (channel and type) instead of being packed, so that what
// the game sends can be seen.
#include <vector>

#include "kit/Windows/Net/Net.h"

std::vector<NetSentMessage>& Net_SentMessages() {
  static std::vector<NetSentMessage> sent;
  return sent;
}

void Net_SendMessage(uint32_t channel, uint32_t type, const void* record) {
  auto& sent = Net_SentMessages();
  if (sent.size() >= 4096) sent.erase(sent.begin(), sent.begin() + 2048);
  sent.push_back({channel, type, record});
}
