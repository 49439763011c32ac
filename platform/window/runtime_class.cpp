/*
 * Keeps a list of the run-time class objects, each adding itself when constructed, and finds one
 * by exact, case-sensitive name.
 */
#include "platform/window/runtime_class.h"

#include <cstring>
#include <vector>

namespace {
std::vector<const CRuntimeClass*>& Registry() {
  // Built on first use, so class objects in other sources may register in any initialisation
  // order.
  static std::vector<const CRuntimeClass*> classes;
  return classes;
}
}  // namespace

CRuntimeClass::CRuntimeClass(const char* name, CCmdTarget* (*create)())
    : m_lpszClassName(name), m_pfnCreateObject(create) {
  Registry().push_back(this);
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name) {
  if (!name) return nullptr;
  for (const CRuntimeClass* c : Registry()) {
    if (std::strcmp(c->m_lpszClassName, name) == 0) return c;
  }
  return nullptr;
}
