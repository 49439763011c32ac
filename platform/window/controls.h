// The control classes the program binds with DDX_Control. They add nothing
// to CWnd: what a control does is its window's.
#pragma once

#include "platform/kernel/cwnd.h"

class CButton : public CWnd {};
class CEdit : public CWnd {};
