// The control the container makes for the ProgressBar class: a horizontal
// Qt progress bar with the control's three float properties, Max (dispatch
// id 1), Min (2) and Value (5). A Value outside Min..Max is kept and shown
// at the nearer end.
#pragma once

#include <QProgressBar>

#include "platform/kernel/ole_dispatch.h"

namespace platform_internal {

class ProgressControl final : public QProgressBar {
 public:
  static constexpr DISPID kMax = 1;
  static constexpr DISPID kMin = 2;
  static constexpr DISPID kValue = 5;

  explicit ProgressControl(QWidget* parent);

  // A property put (`argument` set) or get (`result` set) by dispatch id.
  // FALSE for an id or call form the control does not have.
  bool Invoke(DISPID id, WORD flags, const float* argument, float* result);

 private:
  void Show();
  float m_min = 0.0f;
  float m_max = 100.0f;
  float m_value = 0.0f;
};

}  // namespace platform_internal
