/*
 * Maps three float properties onto an integer Qt bar; each put through Invoke stores the value as
 * given and redraws through Show.
 */
#include "platform/window/progress_control.h"

#include <algorithm>
#include <cmath>

namespace platform_internal {

namespace {
constexpr int kSteps = 100000;  // resolution of the bar
}

ProgressControl::ProgressControl(QWidget* parent) : QProgressBar(parent) {
  setOrientation(Qt::Horizontal);
  setTextVisible(false);
  setRange(0, kSteps);
  Show();
}

bool ProgressControl::Invoke(DISPID id, WORD flags, const float* argument, float* result) {
  float* property = nullptr;
  switch (id) {
    case kMax:
      property = &m_max;
      break;
    case kMin:
      property = &m_min;
      break;
    case kValue:
      property = &m_value;
      break;
    default:
      return false;
  }
  if ((flags & DISPATCH_PROPERTYPUT) && argument) {
    *property = *argument;
    Show();
    return true;
  }
  if ((flags & DISPATCH_PROPERTYGET) && result) {
    *result = *property;
    return true;
  }
  return false;
}

// With Min 0, Max 100 and Value 25 the bar stands at 25000 of kSteps. An empty or reversed range
// shows an empty bar, so Min and Max can be put in either order.
void ProgressControl::Show() {
  const double span = static_cast<double>(m_max) - m_min;
  double fraction = span > 0 ? (static_cast<double>(m_value) - m_min) / span : 0.0;
  fraction = std::clamp(fraction, 0.0, 1.0);
  setValue(static_cast<int>(std::lround(fraction * kSteps)));
}

}  // namespace platform_internal
