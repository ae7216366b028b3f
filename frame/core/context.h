#pragma once

#include <QString>

namespace qel {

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
    QString UserScope;   // "A"/"C": whole node, "G": own group, "N": own records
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

    QString GetOwnerCode() const override { return OwnerCode; }
    const IContextOwner& owner() const { return *this; }

    bool operator==(const TQELContext& other) const;
};

} // namespace qel
