#pragma once

#include <QHash>
#include <QString>

namespace qel {

// The privileges of the context's user for one module, read from QEL_PRIVILEGE in
// one query by InitialGetPrivileges. A user row (SUBJECTTYPE 'U') overrides the
// row of the user's group ('G'); a privilege without either row is false / 0.
// Before InitialGetPrivileges, or after a failed load, every answer is false / 0.
class TSysPrivilegeBase {
public:
    virtual ~TSysPrivilegeBase() = default;

    // Loads the privileges of the context's user for `moduleCode` ("2" orders,
    // "3" system). Throws DatabaseError when the query fails.
    void InitialGetPrivileges(const QString& context, const QString& moduleCode);

    bool Loaded() const { return m_loaded; }
    // The effective value of a privilege code, empty when absent.
    QString Value(const QString& privCode) const;
    // "Y", "T", "TRUE" or "1" (without regard to case) are yes; anything else no.
    bool Flag(const QString& privCode) const;
    int Number(const QString& privCode) const;

private:
    QHash<QString, QString> m_values; // upper-case code -> effective value
    bool m_loaded = false;
};

// Order privileges (module "2").
class TSPOrderHandler : public TSysPrivilegeBase {
public:
    // Source "2" call centre, "3" online; any other source is not listed.
    bool CanViewOrders(const QString& source) const;
    // Negative: the whole owner organisation, 0: own group only, positive: every group.
    int CanSeachOtherGroupOrders() const;
    bool CanSearchOrderApprove() const;
    bool CanToExcel() const;
    bool MustHaveNameInSearch() const;
    bool MustHavePhoneOrCellPhoneInSearch() const;
    bool MustHaveIDNumberInSearch() const;
};

// System privileges (module "3").
class TSPSystemPri : public TSysPrivilegeBase {
public:
    bool HasPayModePri(const QString& payModeCode) const;
    bool UpdateOrderClient() const;
};

} // namespace qel
