// The string table.
#include "platform/files/resources.h"
#include "res/resource.h"

namespace {

// Pairs an id with constant UTF-8 text.
struct StringResource {
  UINT id;
  const char* text;
};

// "&" marks the access key. The part after the tab only shows a key and does not bind it.
constexpr StringResource kStrings[] = {
    {IDS_ABOUTBOX, "Orvenda のﾊﾞｰｼﾞｮﾝ情報(&A)..."},
    {IDS_TIMINGDETAILS, "タイミングの詳細(&T)...\tCtrl+T"},
    {IDS_LATENCY, "往復遅延の測定(&L)..."},
};

}  // namespace

// Null for an unknown id.
const char* FindStringResource(UINT id) {
  for (const StringResource& s : kStrings) {
    if (s.id == id) return s.text;
  }
  return nullptr;
}
