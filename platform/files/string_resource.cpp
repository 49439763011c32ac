// CString::LoadString over the program's string table.
#include "platform/files/cstring.h"
#include "platform/files/resources.h"

int CString::LoadString(unsigned int id) {
  const char* text = FindStringResource(id);
  if (!text) {
    m_text.clear();
    return 0;
  }
  m_text = text;
  return m_text.empty() ? 0 : 1;
}
