// The framework's exceptions. A command handler may let one leave; the
// window layer's command dispatch catches it, calls ReportError (an error
// box) and treats the command as handled.
#pragma once

#include "platform/kernel/win_types.h"

class CException {
 public:
  virtual ~CException() = default;
  // Shows the error to the user in a message box of the given type.
  virtual int ReportError(UINT type = MB_OK) const = 0;
};
