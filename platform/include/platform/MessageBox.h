// Message boxes, with the button and icon flags and answers the kit expects.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// Button sets (low four bits of the flags).
inline constexpr uint32_t kBoxOk = 0x0;
inline constexpr uint32_t kBoxOkCancel = 0x1;
inline constexpr uint32_t kBoxAbortRetryIgnore = 0x2;
inline constexpr uint32_t kBoxYesNoCancel = 0x3;
inline constexpr uint32_t kBoxYesNo = 0x4;
inline constexpr uint32_t kBoxRetryCancel = 0x5;
// Icons.
inline constexpr uint32_t kBoxIconError = 0x10;
inline constexpr uint32_t kBoxIconQuestion = 0x20;
inline constexpr uint32_t kBoxIconWarning = 0x30;
inline constexpr uint32_t kBoxIconInformation = 0x40;
// Default button: the first of the set unless one of these says otherwise.
inline constexpr uint32_t kBoxDefaultButton2 = 0x100;
inline constexpr uint32_t kBoxDefaultButton3 = 0x200;

// Answers.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;
inline constexpr int kAnswerAbort = 3;
inline constexpr int kAnswerRetry = 4;
inline constexpr int kAnswerIgnore = 5;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Shows a box and returns the answer. Unattended runs (ZOLTARIC_FRAMES set)
// print the box on standard error and take the default button.
int ShowMessageBox(const std::string& title, const std::string& text, uint32_t flags);

// The buttons of a flags word, in order (at most three), and its default.
int MessageBoxButtons(uint32_t flags, int out[3]);
int MessageBoxDefaultAnswer(uint32_t flags);
const char* MessageBoxButtonName(int answer);

}  // namespace platform
