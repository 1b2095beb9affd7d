// Statuses: every failure is a pointer to a small status object with a
// 32-bit code, (area << 8) | detail; null means success. The receiver of a
// non-null status owns it and releases it, returns it or raises it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

using StatusCode = uint32_t;

// The common head of every status kind. The two operations are its table:
// Destroy first, then Describe.
class StatusObject {
 public:
  constexpr explicit StatusObject(StatusCode code) : code_(code) {}
  StatusObject(const StatusObject&) = delete;
  StatusObject& operator=(const StatusObject&) = delete;

  // Releases the object: frees a heap status, does nothing to a constant one.
  virtual void Destroy() const = 0;
  // Writes the text form into buffer (size bytes), always NUL-terminated and
  // cut to the size. A size of 0 writes nothing.
  virtual void Describe(char* buffer, size_t size) const;

  StatusCode Code() const { return code_; }

 protected:
  ~StatusObject() = default;

 private:
  StatusCode code_;
};

using Status = const StatusObject*;

// A constant status: read-only, shared, released without effect.
class StaticStatus final : public StatusObject {
 public:
  constexpr explicit StaticStatus(StatusCode code) : StatusObject(code) {}
  void Destroy() const override {}
};

// The base of the heap kinds: Destroy frees the object.
class HeapStatus : public StatusObject {
 public:
  explicit HeapStatus(StatusCode code) : StatusObject(code) {}
  void Destroy() const override;  // Status::Delete: destroys and frees

 protected:
  virtual ~HeapStatus() = default;
};

// A heap status with a detail text of at most 255 characters.
class TextStatus final : public HeapStatus {
 public:
  TextStatus(StatusCode code, const char* text);
  void Describe(char* buffer, size_t size) const override;
  const char* Text() const { return text_; }

 private:
  char text_[256];
};

inline constexpr StatusCode kOutOfMemory = 0x100;

// The constant out-of-memory status (0x100), also the fallback of every
// status constructor that cannot allocate.
extern const StaticStatus OutOfMemoryStatus;

Status Status_Make(StatusCode code);

// Builds a heap status of kind T in memory from Memory_Alloc; the constant
// out-of-memory status when that memory cannot be had.
template <class T, class... Args>
Status Status_MakeHeap(Args&&... args);
Status Status_MakeText(StatusCode code, const char* text);
void Status_Release(Status status);
void Status_Describe(char* buffer, size_t size, Status status);
// 0 for null.
inline StatusCode Status_Code(Status status) { return status ? status->Code() : 0; }

// Formats the status and hands the text to the report sink. Returns the same
// status; neither releases nor changes it. Null does nothing.
Status Status_Report(Status status);

// Where reports go. Until the game installs its error box, the default sink
// shows a platform message box and writes standard error.
using StatusReportSink = void (*)(const char* text, Status status);
StatusReportSink Status_SetReportSink(StatusReportSink sink);  // returns the old sink
void Status_DefaultReportSink(const char* text, Status status);

Status Memory_Alloc(void** out, size_t size);

template <class T, class... Args>
Status Status_MakeHeap(Args&&... args) {
  static_assert(std::is_base_of_v<HeapStatus, T>);
  void* p = nullptr;
  if (Memory_Alloc(&p, sizeof(T)) != nullptr || p == nullptr) return &OutOfMemoryStatus;
  return new (p) T(std::forward<Args>(args)...);
}
