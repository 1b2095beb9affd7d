/*
 * Maps message box flags to the answers on offer, in button order, and names each answer. The
 * default answer is picked from that same list, so it is one of the offered buttons.
 */
#include "platform/MessageBox.h"

namespace platform {

int MessageBoxButtons(uint32_t flags, int out[3]) {
  // Only the low four bits choose the set; an unlisted value gives a lone OK. Entries of out past
  // the returned count stay unwritten.
  switch (flags & 0xF) {
    case kBoxOkCancel:
      out[0] = kAnswerOk;
      out[1] = kAnswerCancel;
      return 2;
    case kBoxAbortRetryIgnore:
      out[0] = kAnswerAbort;
      out[1] = kAnswerRetry;
      out[2] = kAnswerIgnore;
      return 3;
    case kBoxYesNoCancel:
      out[0] = kAnswerYes;
      out[1] = kAnswerNo;
      out[2] = kAnswerCancel;
      return 3;
    case kBoxYesNo:
      out[0] = kAnswerYes;
      out[1] = kAnswerNo;
      return 2;
    case kBoxRetryCancel:
      out[0] = kAnswerRetry;
      out[1] = kAnswerCancel;
      return 2;
    default:
      out[0] = kAnswerOk;
      return 1;
  }
}

int MessageBoxDefaultAnswer(uint32_t flags) {
  int buttons[3];
  const int count = MessageBoxButtons(flags, buttons);
  int index = 0;
  if (flags & kBoxDefaultButton3)
    index = 2;
  else if (flags & kBoxDefaultButton2)
    index = 1;
  // The fallback keeps unwritten entries from being read: kBoxYesNo with kBoxDefaultButton3 has
  // index 2 but count 2, so kAnswerYes is returned.
  return buttons[index < count ? index : 0];
}

const char* MessageBoxButtonName(int answer) {
  switch (answer) {
    case kAnswerOk:
      return "OK";
    case kAnswerCancel:
      return "Cancel";
    case kAnswerAbort:
      return "Abort";
    case kAnswerRetry:
      return "Retry";
    case kAnswerIgnore:
      return "Ignore";
    case kAnswerYes:
      return "Yes";
    case kAnswerNo:
      return "No";
    default:
      return "?";
  }
}

}  // namespace platform
