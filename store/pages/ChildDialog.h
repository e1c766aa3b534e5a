#pragma once
// A dialog that lives inside another window: OK and Cancel (Enter, Escape)
// never end it.
#include "Dialog.h"

class ChildDialog : public CDialogEx {
public:
    using CDialogEx::CDialogEx;

protected:
    void OnOK() override {}
    void OnCancel() override {}
};
