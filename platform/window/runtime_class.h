// Run-time classes: classes that can be created by name.
//
// THREAD SAFETY: the registry is filled during static initialisation and
// only read afterwards.
#pragma once

#include <type_traits>

class CCmdTarget;

struct CRuntimeClass {
  CRuntimeClass(const char* name, CCmdTarget* (*create)());

  const char* m_lpszClassName;
  CCmdTarget* (*m_pfnCreateObject)();

  CCmdTarget* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
  // The registered class of that name, or null.
  static const CRuntimeClass* FromName(const char* name);
};

#define DECLARE_DYNCREATE(class_name)           \
 public:                                        \
  static const CRuntimeClass class##class_name; \
  static CCmdTarget* CreateObject();

#define IMPLEMENT_DYNCREATE(class_name, base_class_name)            \
  static_assert(std::is_base_of_v<base_class_name, class_name>);    \
  CCmdTarget* class_name::CreateObject() { return new class_name; } \
  const CRuntimeClass class_name::class##class_name(#class_name, &class_name::CreateObject);

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)
