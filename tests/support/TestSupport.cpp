/*
 * Scoped helpers that change process-wide state for a test and put it back when they go out of
 * scope: the environment, the message box handler, the status report sink and the alarm. Captured
 * reports live in file-level vectors, because the sink is a plain function with no object to write
 * to. Message boxes are instead pulled from the headless platform into the scope's own list.
 */
#include "support/TestSupport.h"

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/Headless.h"

namespace testsupport {

void InstallUnexpectedBoxHandler();  // TestMain.cpp

namespace {

const char* const kXdgVariables[] = {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"};

std::vector<std::string> CapturedTexts;
std::vector<StatusCode> CapturedCodes;
StatusReportSink SavedSink = nullptr;

// Keeps the text and the numeric code in step, so index i in both vectors is the same report.
void CaptureSink(const char* text, Status status) {
  CapturedTexts.emplace_back(text);
  CapturedCodes.push_back(Status_Code(status));
}

}  // namespace

TempFolder::TempFolder() {
  // mkdtemp overwrites the six X's in place, so path_ is taken from the string only after the
  // call.
  std::string pattern = (std::filesystem::temp_directory_path() / "zoltaric-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    ADD_FAILURE() << "cannot make a temporary folder";
  }
  path_ = pattern;
  for (const char* variable : kXdgVariables) {
    const char* old = std::getenv(variable);
    // A single NUL stands for unset: no environment value can contain one, so a variable set to an
    // empty string is still restored as empty.
    saved_.emplace_back(variable, old ? old : std::string(1, '\0'));
    const std::filesystem::path dir = path_ / variable;
    std::filesystem::create_directories(dir);
    setenv(variable, dir.c_str(), 1);
  }
}

TempFolder::~TempFolder() {
  for (const auto& [variable, old] : saved_) {
    if (old == std::string(1, '\0')) {
      unsetenv(variable.c_str());
    } else {
      setenv(variable.c_str(), old.c_str(), 1);
    }
  }
  // The error_code overload reports failure without throwing, which a destructor must not do.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::ReadFile(const std::filesystem::path& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

ExpectMessageBoxes::ExpectMessageBoxes(std::vector<int> answers) {
  // Discards boxes recorded before this scope, so they are not counted as its own.
  platform::headless::TakeMessageBoxes();
  platform::headless::SetMessageBoxHandler(nullptr);
  for (int a : answers) platform::headless::QueueMessageBoxAnswer(a);
}

ExpectMessageBoxes::~ExpectMessageBoxes() {
  Take();
  InstallUnexpectedBoxHandler();
}

void ExpectMessageBoxes::Take() {
  // Appends to the earlier boxes, so repeated Texts or Flags calls return the whole scope's list.
  for (auto& r : platform::headless::TakeMessageBoxes()) boxes_.push_back({r.title, r.text, r.flags});
}

std::vector<std::string> ExpectMessageBoxes::Texts() {
  Take();
  std::vector<std::string> texts;
  for (auto& b : boxes_) texts.push_back(b.text);
  return texts;
}

std::vector<uint32_t> ExpectMessageBoxes::Flags() {
  Take();
  std::vector<uint32_t> flags;
  for (auto& b : boxes_) flags.push_back(b.flags);
  return flags;
}

HangGuard::HangGuard(unsigned seconds) {
  // The default action of the alarm ends the process, which ctest reports.
  std::signal(SIGALRM, SIG_DFL);
  ::alarm(seconds);
}

HangGuard::~HangGuard() { ::alarm(0); }

CaptureReports::CaptureReports() {
  CapturedTexts.clear();
  CapturedCodes.clear();
  SavedSink = Status_SetReportSink(CaptureSink);
}

CaptureReports::~CaptureReports() { Status_SetReportSink(SavedSink); }

const std::vector<std::string>& CaptureReports::Texts() const { return CapturedTexts; }
const std::vector<StatusCode>& CaptureReports::Codes() const { return CapturedCodes; }

::testing::AssertionResult StatusHasCode(const char* expression, const char*, Status status, StatusCode code) {
  // Code and description are both read before the release; afterwards status is only tested for
  // zero.
  const StatusCode actual = Status_Code(status);
  char text[300];
  Status_Describe(text, sizeof text, status);
  Status_Release(status);
  if (actual == code) return ::testing::AssertionSuccess();
  char expected[32];
  std::snprintf(expected, sizeof expected, "0x%x", code);
  return ::testing::AssertionFailure() << expression << " gave " << (status ? text : "success") << ", expected "
                                       << (code ? expected : "success");
}

}  // namespace testsupport
