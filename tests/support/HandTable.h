// A record table whose slots a test, benchmark or fuzz target fills by hand:
// it loads nothing and frees nothing.
#pragma once

#include "kit/core/Resource.h"

namespace testsupport {

class HandTable : public ResourceType {
 public:
  explicit HandTable(const char* name = "hand") : name_(name) {}
  const char* GetName() const override { return name_; }
  void* Load(OverlaySelector, int32_t, File*) override { return nullptr; }
  void Free(void*, int32_t) override {}

 private:
  const char* name_;
};

}  // namespace testsupport
