#pragma once

// The message procedures of the list controls: the combo box (CB_*) and the
// list box (LB_*), over their Qt widgets.

#include "WinUser.h"

class QComboBox;
class QListWidget;

namespace platform::win {

// What a procedure returns for a message that is not one of its control's.
inline constexpr LRESULT kNotAListMessage = -2;

LRESULT ComboBoxProc(HWND h, QComboBox* combo, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT ListBoxProc(HWND h, QListWidget* list, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace platform::win
