// The list box control and labelled controls in a dialog from a template: a
// sorted list with its selection, a person's choice reaching the dialog's map
// (and a program's not), and statics with a mnemonic labelling the control
// that follows them.

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>

#include "ScriptedDesktop.h"
#include "TestResources.h"
#include "WindowHandle.h"
#include "afxwin.h"

using namespace test_resources;
using platform::testing::WhenIdle;

namespace {

QWidget* ItemOf(const CWnd& wnd, int id) {
    return platform::win::WidgetFromHandle(::GetDlgItem(wnd.m_hWnd, id));
}

class ListDialog : public CDialog {
public:
    ListDialog() : CDialog(kListDialog) {}
    CListBox list;
    int selChanges = 0;
    std::function<void()> work;

    void DoDataExchange(CDataExchange* pDX) override {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, kList, list);
    }
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (const char* name : {"users", "Admins", "Clerks"}) list.AddString(name);
        return TRUE;
    }

protected:
    afx_msg void OnSelChange() { ++selChanges; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ListDialog, CDialog)
ON_LBN_SELCHANGE(kList, OnSelChange)
END_MESSAGE_MAP()

std::vector<std::string> Lines(const CListBox& list) {
    std::vector<std::string> lines;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString line;
        list.GetText(i, line);
        lines.push_back(line.str());
    }
    return lines;
}

TEST(ListBox, SortedLinesSelectionAndNotifications) {
    Register();
    platform::testing::ScriptedDesktop desktop;
    ListDialog dialog;
    WhenIdle([&] {
        CListBox& list = dialog.list;
        EXPECT_EQ(Lines(list), (std::vector<std::string>{"Admins", "Clerks", "users"}));
        EXPECT_EQ(list.GetCurSel(), LB_ERR);
        EXPECT_EQ(list.FindStringExact(-1, "CLERKS"), 1);
        EXPECT_EQ(list.FindStringExact(-1, "Clerk"), LB_ERR);
        EXPECT_EQ(list.FindString(-1, "Cl"), 1);

        // A line added before the selected one keeps the same line selected.
        EXPECT_EQ(list.SetCurSel(1), 1);
        EXPECT_EQ(list.AddString("Auditors"), 1);
        EXPECT_EQ(list.GetCurSel(), 2);
        CString text;
        list.GetText(list.GetCurSel(), text);
        EXPECT_EQ(text.str(), "Clerks");
        EXPECT_EQ(list.GetTextLen(2), 6);

        // Removing the selected line leaves none selected.
        EXPECT_EQ(list.DeleteString(2), 3);
        EXPECT_EQ(list.GetCurSel(), LB_ERR);
        EXPECT_EQ(list.DeleteString(7), LB_ERR);
        EXPECT_EQ(list.SetItemData(0, 42), LB_OKAY);
        EXPECT_EQ(list.GetItemData(0), 42u);
        EXPECT_EQ(dialog.selChanges, 0) << "the program's own changes are not notified";

        // A person's choice is.
        auto* widget = qobject_cast<QListWidget*>(ItemOf(dialog, kList));
        ASSERT_NE(widget, nullptr);
        widget->setCurrentRow(2);
        EXPECT_EQ(dialog.selChanges, 1);
        EXPECT_EQ(list.GetCurSel(), 2);
        EXPECT_EQ(list.SetCurSel(-1), 0);
        EXPECT_EQ(list.GetCurSel(), LB_ERR);
        EXPECT_TRUE(widget->selectedItems().isEmpty());

        list.ResetContent();
        EXPECT_EQ(list.GetCount(), 0);
        dialog.EndDialog(IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

TEST(ListBox, LabelsWithAMnemonicNameTheControlThatFollows) {
    Register();
    platform::testing::ScriptedDesktop desktop;
    ListDialog dialog;
    WhenIdle([&] {
        QWidget* page = platform::win::WidgetFromHandle(dialog.m_hWnd);
        QLabel* members = nullptr;
        QLabel* name = nullptr;
        for (QLabel* label : page->findChildren<QLabel*>()) {
            if (label->text() == "&Members:") members = label;
            if (label->text() == "&Name:") name = label;
        }
        ASSERT_NE(members, nullptr);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(members->buddy(), ItemOf(dialog, kList));
        EXPECT_EQ(name->buddy(), ItemOf(dialog, kListEdit));
        EXPECT_EQ(ItemOf(dialog, kList)->accessibleName(), "Members:");
        // "&" is text in a static that says so, and a static without one labels nothing.
        EXPECT_EQ(qobject_cast<QLabel*>(ItemOf(dialog, kListNote))->buddy(), nullptr);
        dialog.EndDialog(IDOK);
    });
    dialog.DoModal();
}

}  // namespace
