#include "kit/core/Status.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "kit/core/Memory.h"
#include "platform/MessageBox.h"

constinit const StaticStatus OutOfMemoryStatus{0x100};

namespace {

constinit StatusReportSink ReportSink = Status_DefaultReportSink;

// The last status of a file that was reported (the file and data areas,
// 0x10xx and 0x11xx, which name the file the player is to mend): one such
// failure handed up through the frames that each report it (the modules',
// the shell's) is said once. Forgotten when it is released, so that a new
// status at the same address is said.
constinit std::atomic<Status> LastReported{nullptr};

bool NamesAFile(Status status) {
  const StatusCode area = status->Code() & ~0xFFu;
  return (area == 0x1000 || area == 0x1100) && dynamic_cast<const HeapStatus*>(status) != nullptr;
}

// The text is formatted in full first, then cut into the caller's buffer.
void CopyCut(char* buffer, size_t size, const char* text) {
  if (size == 0) return;
  std::strncpy(buffer, text, size);
  buffer[size - 1] = '\0';
}

}  // namespace

void StatusObject::Describe(char* buffer, size_t size) const {
  char text[32];
  std::snprintf(text, sizeof text, "Status:0x%08x", Code());
  CopyCut(buffer, size, text);
}

void HeapStatus::Destroy() const {
  HeapStatus* self = const_cast<HeapStatus*>(this);
  self->~HeapStatus();
  Memory_Free(self);
}

TextStatus::TextStatus(StatusCode code, const char* text) : HeapStatus(code) {
  CopyCut(text_, sizeof text_, text ? text : "");
}

void TextStatus::Describe(char* buffer, size_t size) const {
  char formatted[sizeof text_ + 32];
  std::snprintf(formatted, sizeof formatted, "Status:0x%08x '%s'", Code(), text_);
  CopyCut(buffer, size, formatted);
}

namespace {

class PlainStatus final : public HeapStatus {
 public:
  using HeapStatus::HeapStatus;
};

}  // namespace

Status Status_Make(StatusCode code) { return Status_MakeHeap<PlainStatus>(code); }

Status Status_MakeText(StatusCode code, const char* text) { return Status_MakeHeap<TextStatus>(code, text); }

void Status_Release(Status status) {
  if (!status) return;
  Status reported = status;
  LastReported.compare_exchange_strong(reported, nullptr);
  status->Destroy();
}

void Status_Describe(char* buffer, size_t size, Status status) {
  if (status) {
    status->Describe(buffer, size);
  } else {
    CopyCut(buffer, size, "");
  }
}

Status Status_Report(Status status) {
  if (!status) return nullptr;
  if (NamesAFile(status)) {
    if (LastReported.exchange(status) == status) return status;
  }
  char text[1000];
  Status_Describe(text, sizeof text, status);
  ReportSink(text, status);
  return status;
}

StatusReportSink Status_SetReportSink(StatusReportSink sink) {
  StatusReportSink old = ReportSink;
  ReportSink = sink ? sink : Status_DefaultReportSink;
  return old;
}

void Status_DefaultReportSink(const char* text, Status) {
  std::fprintf(stderr, "%s\n", text);
  platform::ShowMessageBox("Zoltaric", text, platform::kBoxOk | platform::kBoxIconError);
}
