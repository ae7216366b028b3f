#pragma once

#include <QString>

namespace qel {

// A user's data scope, the letter of `TQELContext::UserScope`: "A" and "C" see the
// whole node, "G" the own group, "N" the own records. `Other` is any other letter;
// rules that name only "G" and "N" treat it as wide, rules that name "A" and "C"
// as narrow.
enum class DataScope { All, Company, Group, Own, Other };

DataScope dataScopeOf(const QString& letter);
QString scopeLetter(DataScope scope); // empty for Other

// The owner side of the context: the organisation whose code filters credit
// companies, channel companies and show ownership.
class IContextOwner {
public:
    virtual ~IContextOwner() = default;
    virtual QString GetOwnerCode() const = 0;
};

// The login context the host hands to every snap-in. AsString() is one opaque text
// that round-trips every field exactly; a snap-in only copies it and passes it to
// every server call. Setting an empty or malformed text leaves every field empty.
class TQELContext : public IContextOwner {
public:
    QString NodeCode;
    QString GroupCode;
    QString UserCode;
    QString UserScope; // the letter; read it as Scope()
    QString OwnerGroup;
    QString DomainCode;
    QString UserName;
    QString OwnerCode;
    bool InDelegateModel = false;
    int LoginUserId = 0;
    int LoginTerminal = 0;

    QString AsString() const;
    void SetAsString(const QString& text);
    static TQELContext fromString(const QString& text);

    DataScope Scope() const { return dataScopeOf(UserScope); }
    void SetScope(DataScope scope) { UserScope = scopeLetter(scope); }
    // Scope "A" or "C": nothing restricts what the user sees or changes in the node.
    bool SeesWholeNode() const {
        const DataScope s = Scope();
        return s == DataScope::All || s == DataScope::Company;
    }

    QString GetOwnerCode() const override { return OwnerCode; }
    const IContextOwner& owner() const { return *this; }

    bool operator==(const TQELContext& other) const;
};

} // namespace qel
