// Builds a dialog's window and controls from its template.
#pragma once

#include <QWidget>

#include "platform/window/dialog_template.h"
#include "platform/window/dialog_units.h"

class CWnd;

namespace platform_internal {

class WindowLink;

// The window of `t`, attached to `dialog`, owned by `owner` (may be null),
// not yet shown. Null when the template holds a control the layer cannot
// make (a control-container control before AfxEnableControlContainer).
WindowLink* BuildDialog(CWnd* dialog, const DialogTemplate& t, QWidget* owner);

}  // namespace platform_internal
