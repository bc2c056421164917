#pragma once

// The Permissions page: for an account (user or group) and an object (the
// database or one of its tables), a check box for each permission of the
// object, checked for the account's own grants and telling which of its
// groups hold the permission too; the object's owner, and handing the object
// to another account. A click changes the grant at once. Where the logged-in
// account may not administer the object, the page is read-only and says why.

#include <vector>

#include "SecurityCatalog.h"
#include "afxdlgs.h"
#include "resource.h"

class CPermissionsPage : public CPropertyPage {
    DECLARE_DYNAMIC(CPermissionsPage)
public:
    enum { IDD = IDD_OBJECT_PERMISSIONS };
    enum { PERMISSION_BOXES = IDC_PERMISSION_LAST - IDC_PERMISSION_FIRST + 1 };

    explicit CPermissionsPage(CSecurityCatalog& catalog);
    ~CPermissionsPage() override;

    CComboBox m_cboAccount;
    CComboBox m_cboObject;
    CComboBox m_cboNewOwner;
    CButton m_chkPermission[PERMISSION_BOXES];

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;

    afx_msg void OnSelChangeChoice();
    afx_msg void OnPermissionClicked(UINT nID);
    afx_msg void OnChangeOwner();

    DECLARE_MESSAGE_MAP()

private:
    struct CAccount {
        CString m_strName;
        BOOL m_bGroup;
    };

    // Reads the accounts and tables again, keeping the choices.
    void FillChoices();
    const CAccount* ChosenAccount() const;
    CSecuredObject ChosenObject() const;
    void ShowPermissions();
    // Whether the logged-in account may change the object's permissions and owner.
    BOOL MayAdminister(const CSecuredObject& object, const CString& strOwner,
                       const CString& strDatabaseOwner);
    // The rights an account holds on the object through each of its groups.
    long RightsThroughGroups(const std::vector<CString>& groups, const CSecuredObject& object,
                             long lRight, CString* pstrGroups);

    CSecurityCatalog& m_catalog;
    std::vector<CAccount> m_accounts;
    std::vector<CString> m_tables;
};
