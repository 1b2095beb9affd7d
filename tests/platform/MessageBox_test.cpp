/*
 * Checks which answer a box gives when nobody clicks it. The flags alone decide the default, and a
 * headless box uses that default once its scripted answers have run out.
 */
#include "platform/MessageBox.h"

#include <gtest/gtest.h>

#include "platform/Headless.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace {

using namespace platform;

TEST(MessageBoxTest, DefaultAnswerIsTheFirstButtonUnlessTheFlagsSayOtherwise) {
  struct Case {
    uint32_t flags;
    int answer;
  } cases[] = {
      {kBoxOk, kAnswerOk},
      {kBoxOkCancel | kBoxIconError, kAnswerOk},
      {kBoxOkCancel | kBoxDefaultButton2, kAnswerCancel},
      {kBoxAbortRetryIgnore, kAnswerAbort},
      {kBoxAbortRetryIgnore | kBoxDefaultButton3, kAnswerIgnore},
      {kBoxYesNoCancel, kAnswerYes},
      {kBoxYesNo | kBoxDefaultButton2, kAnswerNo},
      {kBoxRetryCancel, kAnswerRetry},
      {kBoxOk | kBoxDefaultButton3, kAnswerOk},  // no third button: the first
  };
  for (const Case& c : cases) EXPECT_EQ(MessageBoxDefaultAnswer(c.flags), c.answer) << std::hex << c.flags;
}

TEST(MessageBoxTest, HeadlessBoxesTakeScriptedAnswersThenTheDefault) {
  // Scripted answers belong to the headless backend, so the test stops here under another one.
  ASSERT_EQ(ActiveBackend(), Backend::Headless);
  testsupport::ExpectMessageBoxes boxes({kAnswerCancel});
  EXPECT_EQ(ShowMessageBox("Title", "first", kBoxOkCancel), kAnswerCancel);
  // The script held one answer and the first box took it, so this one falls back to the first
  // button, OK.
  EXPECT_EQ(ShowMessageBox("Title", "second", kBoxOkCancel), kAnswerOk);
  EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"first", "second"}));
}

}  // namespace
