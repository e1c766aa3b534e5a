#pragma once
// The standard controls as window objects; classes that draw a control
// themselves derive from these and are bound to a dialog's control with
// SubclassDlgItem.
#include "Wnd.h"

class CButton : public CWnd {};
class CSplitButton : public CButton {};
class CStatic : public CWnd {};
class CEdit : public CWnd {};
class CProgressCtrl : public CWnd {};
