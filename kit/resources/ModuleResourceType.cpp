/*
 * Balances a table's module: repeat opens do nothing, a failed one is never closed.
 */
#include "kit/resources/ResourceLoaders.h"

Status ModuleResourceType::Open() {
  if (opened_) return nullptr;
  if (Status s = open_()) return s;
  opened_ = true;
  return nullptr;
}

ModuleResourceType::~ModuleResourceType() {
  if (opened_) close_();
}
