/*
 * Turns a login context into compact JSON and back, and maps scope letters to DataScope and back.
 * AsString and fromString must agree on the key names and on the marker under "v". A new field of
 * TQELContext has to be added to both and to operator==, or it is lost on the way or ignored when
 * contexts are compared.
 */
#include "context.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace qel {

namespace {
constexpr auto kMagic = "QELCTX1";
} // namespace

// The match is exact and case-sensitive: "a" and an empty letter both give Other.
DataScope dataScopeOf(const QString& letter) {
    if (letter == QLatin1String("A"))
        return DataScope::All;
    if (letter == QLatin1String("C"))
        return DataScope::Company;
    if (letter == QLatin1String("G"))
        return DataScope::Group;
    if (letter == QLatin1String("N"))
        return DataScope::Own;
    return DataScope::Other;
}

QString scopeLetter(DataScope scope) {
    switch (scope) {
    case DataScope::All:
        return QStringLiteral("A");
    case DataScope::Company:
        return QStringLiteral("C");
    case DataScope::Group:
        return QStringLiteral("G");
    case DataScope::Own:
        return QStringLiteral("N");
    case DataScope::Other:
        // Other stands for many letters, so the original one cannot be recovered: "X" becomes
        // Other and comes back empty.
        break;
    }
    return {};
}

QString TQELContext::AsString() const {
    QJsonObject o;
    o[QStringLiteral("v")] = QLatin1String(kMagic);
    o[QStringLiteral("node")] = NodeCode;
    o[QStringLiteral("group")] = GroupCode;
    o[QStringLiteral("user")] = UserCode;
    o[QStringLiteral("scope")] = UserScope;
    o[QStringLiteral("ownerGroup")] = OwnerGroup;
    o[QStringLiteral("domain")] = DomainCode;
    o[QStringLiteral("userName")] = UserName;
    o[QStringLiteral("owner")] = OwnerCode;
    o[QStringLiteral("delegate")] = InDelegateModel;
    o[QStringLiteral("loginUserId")] = LoginUserId;
    o[QStringLiteral("loginTerminal")] = LoginTerminal;
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Replaces the whole object, so a malformed text clears the earlier values instead of keeping
// them.
void TQELContext::SetAsString(const QString& text) {
    *this = fromString(text);
}

TQELContext TQELContext::fromString(const QString& text) {
    TQELContext c;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that does not parse gives a null document, so it ends here too, as does a JSON array.
    if (!doc.isObject())
        return c;
    const QJsonObject o = doc.object();
    if (o.value(QStringLiteral("v")).toString() != QLatin1String(kMagic))
        return c;
    // A missing key or one of the wrong type reads as empty, false or 0 and is not reported.
    c.NodeCode = o.value(QStringLiteral("node")).toString();
    c.GroupCode = o.value(QStringLiteral("group")).toString();
    c.UserCode = o.value(QStringLiteral("user")).toString();
    c.UserScope = o.value(QStringLiteral("scope")).toString();
    c.OwnerGroup = o.value(QStringLiteral("ownerGroup")).toString();
    c.DomainCode = o.value(QStringLiteral("domain")).toString();
    c.UserName = o.value(QStringLiteral("userName")).toString();
    c.OwnerCode = o.value(QStringLiteral("owner")).toString();
    c.InDelegateModel = o.value(QStringLiteral("delegate")).toBool();
    c.LoginUserId = o.value(QStringLiteral("loginUserId")).toInt();
    c.LoginTerminal = o.value(QStringLiteral("loginTerminal")).toInt();
    return c;
}

bool TQELContext::operator==(const TQELContext& o) const {
    // Compares the scope letters themselves, so two unknown letters differ although both read as
    // Other.
    return NodeCode == o.NodeCode && GroupCode == o.GroupCode && UserCode == o.UserCode &&
           UserScope == o.UserScope && OwnerGroup == o.OwnerGroup && DomainCode == o.DomainCode &&
           UserName == o.UserName && OwnerCode == o.OwnerCode &&
           InDelegateModel == o.InDelegateModel && LoginUserId == o.LoginUserId &&
           LoginTerminal == o.LoginTerminal;
}

} // namespace qel
