/*
 * Checks the customer types' order and display names, and that the certificate types follow the
 * context's node. The second test works on process-wide state, the global _QELContext and the
 * loaded identity types, so it resets the types before its first read and both at the end.
 */
#include "outside/member/membertypes.h"

#include "pipe/broker.h"
#include "testsupport/testsupport.h"

#include <gtest/gtest.h>
#include <QSqlQuery>

using namespace qel;
using namespace qel::member;

namespace {

TQELContext contextOfNode(const QString& node) {
    TQELContext c;
    c.NodeCode = node;
    c.GroupCode = QStringLiteral("01001");
    c.UserCode = QStringLiteral("demo");
    return c;
}

} // namespace

TEST(MemberTypes, CustomerTypesListTheChannelCustomerFirstAndNameEveryCode) {
    const TCustomerTypeInfoArr_KRV& types = _GetCustomerTypeInfoArr_KRV();
    ASSERT_EQ(types.size(), 3);
    EXPECT_EQ(types[0].Code, "2");
    for (const TCustomerTypeInfoRecord_KRV& t : types)
        EXPECT_EQ(GetCustomerTypeDisplayName(t.Code), t.Name);
    EXPECT_EQ(GetCustomerTypeDisplayName("1"), QStringLiteral("会员"));
    EXPECT_EQ(GetCustomerTypeDisplayName("3"), QStringLiteral("散客"));
    // A code outside the list gets the channel customer's name; only an empty code gives an empty
    // name.
    EXPECT_EQ(GetCustomerTypeDisplayName("4"), QStringLiteral("渠道商"));
    EXPECT_EQ(GetCustomerTypeDisplayName(""), QString());
}

TEST(MemberTypes, CertificateTypesComeFromTheContextsNodeAndFollowANodeChange) {
    test::TestDatabase db;
    db.connectORB();
    QSqlQuery(db.db()).exec(QStringLiteral(
        "insert into QEL_MEMBER_IDENTTYPE (NODECODE, IDENTTYPEID, IDENTTYPENAME, CERTIFICATETYPE)"
        " values ('02', 7, 'Node two''s card', '07')"));
    ResetCertificateTypes_KRV();

    _QELContext = contextOfNode(QStringLiteral("01"));
    // A copy, not a reference, so the later load for node 02 cannot change what was read here.
    const TCertificateTypeInfoArr_KRV one = _GetCertificateTypeInfoArr_KRV();
    ASSERT_EQ(one.size(), 3);
    EXPECT_EQ(one[0].IdentTypeID, 1);
    EXPECT_EQ(one[0].IdentTypeName, QStringLiteral("身份证"));
    EXPECT_EQ(one[0].CertificateType, "01");
    EXPECT_EQ(one[2].IdentTypeID, 3);

    // No reset here: the change of node alone has to cause a new read.
    _QELContext = contextOfNode(QStringLiteral("02"));
    db.connectORBAsOperator(QStringLiteral("02"), QStringLiteral("two"));
    const TCertificateTypeInfoArr_KRV two = _GetCertificateTypeInfoArr_KRV();
    ASSERT_EQ(two.size(), 1);
    EXPECT_EQ(two[0].IdentTypeName, "Node two's card");
    ResetCertificateTypes_KRV();
    _QELContext = TQELContext();
}
