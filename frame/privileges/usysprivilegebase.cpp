/*
 * Loads the privilege rows of one user and group for one module and answers questions about them
 * from memory. InitialGetPrivileges has to run first: it merges the rows into one table of
 * effective values, which Value reads and Flag and Number interpret. The order and system classes
 * add only the privilege codes and a check of their arguments. A reload replaces the whole table.
 */
#include "usysprivilegebase.h"

#include "core/context.h"
#include "core/sqltext.h"
#include "pipe/dbpipe.h"

namespace qel {

void TSysPrivilegeBase::InitialGetPrivileges(const QString& context, const QString& moduleCode) {
    // Cleared before the query, so that an exception from GetData leaves no answers of an earlier
    // user or module behind.
    m_values.clear();
    m_loaded = false;
    const TQELContext ctx = TQELContext::fromString(context);
    // The four values go into one arg call, which fills all places in a single pass. With chained
    // calls, a code containing %2 would itself be replaced.
    const QString sql = QStringLiteral("SELECT SUBJECTTYPE, PRIVCODE, PRIVVALUE FROM QEL_PRIVILEGE"
                                       " WHERE NODECODE = '%1' AND MODULECODE = '%2'"
                                       " AND ((SUBJECTTYPE = 'G' AND SUBJECTCODE = '%3')"
                                       " OR (SUBJECTTYPE = 'U' AND SUBJECTCODE = '%4'))")
                            .arg(sqlQuote(ctx.NodeCode), sqlQuote(moduleCode),
                                 sqlQuote(ctx.GroupCode), sqlQuote(ctx.UserCode));
    TCADBPipe pipe;
    const DataPacket packet = pipe.GetData(context, sql);
    const int typeCol = packet.fieldIndex(QStringLiteral("SUBJECTTYPE"));
    const int codeCol = packet.fieldIndex(QStringLiteral("PRIVCODE"));
    const int valueCol = packet.fieldIndex(QStringLiteral("PRIVVALUE"));

    // The query sets no order, so group values wait here until all user rows are known. If a code
    // occurs twice for the same subject type, the row read last wins.
    QHash<QString, QString> groupValues;
    for (const QVariantList& row : packet.rows) {
        const QString code = row.value(codeCol).toString().trimmed().toUpper();
        const QString value = row.value(valueCol).toString().trimmed();
        if (row.value(typeCol).toString().trimmed().toUpper() == QLatin1String("U"))
            m_values.insert(code, value);
        else
            groupValues.insert(code, value);
    }
    // Presence decides, not the value: a user row with N, or even an empty value, keeps the
    // group's Y out.
    for (auto it = groupValues.cbegin(); it != groupValues.cend(); ++it)
        if (!m_values.contains(it.key()))
            m_values.insert(it.key(), it.value());
    m_loaded = true;
}

QString TSysPrivilegeBase::Value(const QString& privCode) const {
    // Keys are stored in upper case and trimmed, but the argument is only put in upper case, so
    // surrounding spaces would miss.
    return m_values.value(privCode.toUpper());
}

bool TSysPrivilegeBase::Flag(const QString& privCode) const {
    const QString v = Value(privCode).toUpper();
    return v == QLatin1String("Y") || v == QLatin1String("T") || v == QLatin1String("TRUE") ||
           v == QLatin1String("1");
}

int TSysPrivilegeBase::Number(const QString& privCode) const {
    // Text that is no integer gives 0, the same as an absent row: "-1" becomes -1, but "Y" becomes
    // 0.
    return Value(privCode).toInt();
}

bool TSPOrderHandler::CanViewOrders(const QString& source) const {
    const QString s = source.trimmed();
    // Checked after trimming, so " 2 " asks for VIEWORDERS2, while source 1 stays no even if a
    // VIEWORDERS1 row exists.
    if (s != QLatin1String("2") && s != QLatin1String("3"))
        return false;
    return Flag(QStringLiteral("VIEWORDERS") + s);
}

int TSPOrderHandler::CanSeachOtherGroupOrders() const {
    return Number(QStringLiteral("SEARCHOTHERGROUPS"));
}

bool TSPOrderHandler::CanSearchOrderApprove() const {
    return Flag(QStringLiteral("SEARCHAPPROVE"));
}
bool TSPOrderHandler::CanToExcel() const {
    return Flag(QStringLiteral("TOEXCEL"));
}
bool TSPOrderHandler::MustHaveNameInSearch() const {
    return Flag(QStringLiteral("MUSTNAME"));
}
bool TSPOrderHandler::MustHavePhoneOrCellPhoneInSearch() const {
    return Flag(QStringLiteral("MUSTPHONE"));
}
bool TSPOrderHandler::MustHaveIDNumberInSearch() const {
    return Flag(QStringLiteral("MUSTID"));
}

bool TSPSystemPri::HasPayModePri(const QString& payModeCode) const {
    const QString code = payModeCode.trimmed();
    // Without the check for an empty code, a row named just PAYMODE_ would grant it. Case does not
    // matter: g finds PAYMODE_G, as Value turns the whole code to upper case.
    return !code.isEmpty() && Flag(QStringLiteral("PAYMODE_") + code);
}

bool TSPSystemPri::UpdateOrderClient() const {
    return Flag(QStringLiteral("UPDATEORDERCLIENT"));
}

} // namespace qel
