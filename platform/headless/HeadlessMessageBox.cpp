/*
 * Answers message boxes without showing them. A box takes the oldest queued answer, or else asks
 * the handler, or else gets the default for its flags. The finished record is printed to stderr
 * and kept until a test takes the list. One mutex guards the answers, the handler and the records.
 */
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/Headless.h"
#include "platform/MessageBox.h"

namespace platform::headless {
namespace {

struct BoxState {
  std::mutex mutex;
  std::deque<int> answers;
  std::function<int(const MessageBoxRecord&)> handler;
  std::vector<MessageBoxRecord> shown;
};

BoxState& Boxes() {
  static BoxState* state = new BoxState;
  return *state;
}

}  // namespace

void QueueMessageBoxAnswer(int answer) {
  std::lock_guard guard(Boxes().mutex);
  Boxes().answers.push_back(answer);
}

void SetMessageBoxHandler(std::function<int(const MessageBoxRecord&)> handler) {
  std::lock_guard guard(Boxes().mutex);
  Boxes().handler = std::move(handler);
}

std::vector<MessageBoxRecord> TakeMessageBoxes() {
  std::lock_guard guard(Boxes().mutex);
  return std::exchange(Boxes().shown, {});
}

int HeadlessMessageBox(const std::string& title, const std::string& text, uint32_t flags) {
  BoxState& b = Boxes();
  MessageBoxRecord record{title, text, flags, MessageBoxDefaultAnswer(flags)};
  // Copied under the lock and called after it is released, so a handler may queue answers or open
  // another box without a deadlock.
  std::function<int(const MessageBoxRecord&)> handler;
  {
    std::lock_guard guard(b.mutex);
    if (!b.answers.empty()) {
      record.answer = b.answers.front();
      b.answers.pop_front();
    } else {
      handler = b.handler;
    }
  }
  if (handler) record.answer = handler(record);
  std::fprintf(stderr, "[message box] %s: %s [%s]\n", title.c_str(), text.c_str(), MessageBoxButtonName(record.answer));
  // Stored only once answered, so a box opened by the handler is listed before the one that caused
  // it.
  std::lock_guard guard(b.mutex);
  b.shown.push_back(record);
  return record.answer;
}

}  // namespace platform::headless
