#include "security.h"

#include "core/errors.h"
#include "core/sqltext.h"
#include "pipe/connection.h"
#include "pipe/serverside.h"
#include "schema.h"
#include "sqlexec.h"

#include <QSqlQuery>

namespace qel::server {

namespace {

const QString kMappingTable = QStringLiteral("QEL_OPERATOR_ROLE");

// A role name as an SQL identifier: quoted, its quotes doubled.
QString identifier(const QString& name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool hasColumn(const TableDef& table, const char* column) {
    for (const ColumnDef& c : table.columns)
        if (qstricmp(c.name, column) == 0)
            return true;
    return false;
}

// What every operator may read of the users: everything but the password hash.
QString userColumnsReadable() {
    QStringList columns;
    for (const TableDef& table : schemaTables())
        if (qstrcmp(table.name, "QEL_USER") == 0)
            for (const ColumnDef& c : table.columns)
                if (qstricmp(c.name, "PASSWORDHASH") != 0)
                    columns << QLatin1String(c.name);
    return columns.join(QStringLiteral(", "));
}

// The functions the triggers and the shared tables' policy ask. They run as the
// schema's owner (SECURITY DEFINER) and read who is logged in from session_user,
// which an operator cannot change. They are PL/pgSQL: a SQL function that cannot
// be inlined (a security definer cannot) is parsed and planned again at every
// call, while PL/pgSQL keeps its plan for the session.
const char* const kFunctions[] = {
    R"(CREATE OR REPLACE FUNCTION qel_user() RETURNS VARCHAR LANGUAGE plpgsql STABLE
       SECURITY DEFINER SET search_path = public AS $$ BEGIN
         RETURN (SELECT USERCODE FROM QEL_OPERATOR_ROLE WHERE ROLENAME = session_user);
       END $$)",
    // A right as the privilege objects read it: the user's own row over the group's,
    // absent is no.
    R"(CREATE OR REPLACE FUNCTION qel_has_right(module VARCHAR, code VARCHAR) RETURNS BOOLEAN
       LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$ BEGIN
         RETURN COALESCE((
           SELECT UPPER(TRIM(p.PRIVVALUE)) IN ('Y', 'T', 'TRUE', '1')
           FROM QEL_OPERATOR_ROLE r
           JOIN QEL_USER u ON u.NODECODE = r.NODECODE AND u.USERCODE = r.USERCODE
           JOIN QEL_PRIVILEGE p ON p.NODECODE = r.NODECODE AND p.MODULECODE = qel_has_right.module
             AND UPPER(p.PRIVCODE) = UPPER(qel_has_right.code)
             AND ((p.SUBJECTTYPE = 'U' AND p.SUBJECTCODE = r.USERCODE)
               OR (p.SUBJECTTYPE = 'G' AND p.SUBJECTCODE = u.GROUPCODE))
           WHERE r.ROLENAME = session_user
           ORDER BY p.SUBJECTTYPE DESC LIMIT 1), FALSE);
       END $$)",
    // Tables all nodes share change only for an operator whose scope covers the
    // node ("A", "C"), or a group-scope one of the organisation's owning group.
    R"(CREATE OR REPLACE FUNCTION qel_may_change_shared() RETURNS BOOLEAN
       LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public AS $$ BEGIN
         RETURN COALESCE((
           SELECT UPPER(u.USERSCOPE) IN ('A', 'C')
               OR (UPPER(u.USERSCOPE) = 'G' AND g.OWNERGROUP = u.GROUPCODE)
           FROM QEL_OPERATOR_ROLE r
           JOIN QEL_USER u ON u.NODECODE = r.NODECODE AND u.USERCODE = r.USERCODE
           LEFT JOIN QEL_GROUP g ON g.NODECODE = u.NODECODE AND g.GROUPCODE = u.GROUPCODE
           WHERE r.ROLENAME = session_user AND u.ISVALID = 'Y'), FALSE);
       END $$)",
    // Reviewing, the account pay modes, a call-centre order of another creator.
    R"(CREATE OR REPLACE FUNCTION qel_check_order() RETURNS TRIGGER LANGUAGE plpgsql
       SECURITY DEFINER SET search_path = public AS $$
       BEGIN
         IF qel_user() IS NULL THEN RETURN NEW; END IF;
         IF NEW.ISAPPROVE IS DISTINCT FROM OLD.ISAPPROVE
            AND NOT qel_has_right('2', 'SEARCHAPPROVE') THEN
           RAISE EXCEPTION '没有审核订单的权限' USING ERRCODE = '42501';
         END IF;
         -- Collecting an order booked with G or K uses that pay mode as much as
         -- switching to it does.
         IF NEW.PAYMODECODE IN ('G', 'K')
            AND (NEW.PAYMODECODE IS DISTINCT FROM OLD.PAYMODECODE
                 OR (NEW.ORDERSTATUS = 'A' AND OLD.ORDERSTATUS IS DISTINCT FROM 'A'))
            AND NOT qel_has_right('3', 'PAYMODE_' || NEW.PAYMODECODE) THEN
           RAISE EXCEPTION '没有使用支付方式 % 的权限', NEW.PAYMODECODE USING ERRCODE = '42501';
         END IF;
         IF (NEW.INVOICEHEAD IS DISTINCT FROM OLD.INVOICEHEAD
             OR NEW.FETCHWAY IS DISTINCT FROM OLD.FETCHWAY)
            AND OLD.ORDERFROM = '2' AND OLD.CREATEUSER IS DISTINCT FROM qel_user() THEN
           RAISE EXCEPTION '只能修改自己创建的呼叫中心订单的顾客信息' USING ERRCODE = '42501';
         END IF;
         RETURN NEW;
       END $$)",
    // A payment by G or K, however the order row was written.
    R"(CREATE OR REPLACE FUNCTION qel_check_payment() RETURNS TRIGGER LANGUAGE plpgsql
       SECURITY DEFINER SET search_path = public AS $$
       BEGIN
         IF qel_user() IS NULL OR NEW.PAYMODECODE IS NULL
            OR NEW.PAYMODECODE NOT IN ('G', 'K') THEN
           RETURN NEW;
         END IF;
         IF TG_OP = 'UPDATE' THEN
           IF NEW.PAYMODECODE IS NOT DISTINCT FROM OLD.PAYMODECODE THEN RETURN NEW; END IF;
         END IF;
         IF NOT qel_has_right('3', 'PAYMODE_' || NEW.PAYMODECODE) THEN
           RAISE EXCEPTION '没有使用支付方式 % 的权限', NEW.PAYMODECODE USING ERRCODE = '42501';
         END IF;
         RETURN NEW;
       END $$)",
    // Changing an order's source, or the customer of another creator's call-centre
    // order.
    R"(CREATE OR REPLACE FUNCTION qel_check_order_client() RETURNS TRIGGER LANGUAGE plpgsql
       SECURITY DEFINER SET search_path = public AS $$
       BEGIN
         IF qel_user() IS NULL THEN RETURN NEW; END IF;
         IF (NEW.CHANNEL_CODE IS DISTINCT FROM OLD.CHANNEL_CODE
             OR NEW.CHANNEL_COM_CODE IS DISTINCT FROM OLD.CHANNEL_COM_CODE
             OR NEW.CHANNELMANID IS DISTINCT FROM OLD.CHANNELMANID
             OR NEW.SALESMANID IS DISTINCT FROM OLD.SALESMANID
             OR NEW.ISCHANNELCOM IS DISTINCT FROM OLD.ISCHANNELCOM
             OR NEW.UPDATENO IS DISTINCT FROM OLD.UPDATENO)
            AND NOT qel_has_right('3', 'UPDATEORDERCLIENT') THEN
           RAISE EXCEPTION '没有修改订单来源的权限' USING ERRCODE = '42501';
         END IF;
         IF (NEW.CNAME IS DISTINCT FROM OLD.CNAME OR NEW.TEL IS DISTINCT FROM OLD.TEL
             OR NEW.CELLPHONE IS DISTINCT FROM OLD.CELLPHONE
             OR NEW.CADDRESS IS DISTINCT FROM OLD.CADDRESS
             OR NEW.COMMENT IS DISTINCT FROM OLD.COMMENT
             OR NEW.IDENTTYPEID IS DISTINCT FROM OLD.IDENTTYPEID
             OR NEW.IDENTCODE IS DISTINCT FROM OLD.IDENTCODE)
            AND EXISTS (SELECT 1 FROM QEL_ORDER_SHOW o WHERE o.NODECODE = OLD.NODECODE
                          AND o.ORDERCODE = OLD.ORDERCODE AND o.ORDERFROM = '2'
                          AND o.CREATEUSER IS DISTINCT FROM qel_user()) THEN
           RAISE EXCEPTION '只能修改自己创建的呼叫中心订单的顾客信息' USING ERRCODE = '42501';
         END IF;
         RETURN NEW;
       END $$)",
};

// Roles belong to the whole cluster: another database, or a test beside this one,
// may make the same role at the same time.
void createRoleOnce(QSqlDatabase& db, const QString& role, const char* attributes) {
    exec(db, QStringLiteral("DO $$ BEGIN CREATE ROLE %1 %2; "
                            "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$")
                 .arg(role, QLatin1String(attributes)));
}

void grantOnce(QSqlDatabase& db, const QString& group, const QString& member) {
    exec(db, QStringLiteral("DO $$ BEGIN GRANT %1 TO %2; "
                            "EXCEPTION WHEN unique_violation THEN NULL; END $$")
                 .arg(group, member));
}

// The group role of one node's operators. Membership in it is what gives an operator
// the rows of that node: a policy per node and table, for that role only, whose node
// is a constant. The planner takes it like a condition the statement wrote itself
// (the same plan as the owner's, nothing looked up per statement or per row).
QString nodeRole(const QString& nodeCode) {
    return QStringLiteral("qel_node_%1").arg(nodeCode.trimmed());
}

// The node's role and its policy on every table with a node column, where missing.
void installNodeAccess(QSqlDatabase& db, const QString& nodeCode) {
    const QString role = identifier(nodeRole(nodeCode));
    createRoleOnce(db, role, "NOLOGIN");
    QSqlQuery q =
        execute(db,
                QStringLiteral("SELECT UPPER(tablename) FROM pg_policies WHERE policyname = "
                               ":policy AND schemaname = current_schema()"),
                {{QStringLiteral("policy"), nodeRole(nodeCode)}});
    QSet<QString> present;
    while (q.next())
        present.insert(q.value(0).toString());
    const QString node = sqlLiteral(nodeCode.trimmed());
    for (const TableDef& table : schemaTables()) {
        const QString name = QLatin1String(table.name);
        if (!hasColumn(table, "NODECODE") || present.contains(name))
            continue;
        exec(db, QStringLiteral("CREATE POLICY %1 ON %2 TO %1 USING (NODECODE = %3) "
                                "WITH CHECK (NODECODE = %3)")
                     .arg(role, name, node));
    }
}

} // namespace

QString operatorRole(const QString& nodeCode, const QString& userCode) {
    return QStringLiteral("qel_%1_%2").arg(nodeCode.trimmed(), userCode.trimmed());
}

const QStringList& operatorWrittenTables() {
    static const QStringList tables = {
        QStringLiteral("QEL_ORDER_SHOW"),
        QStringLiteral("QEL_ORDER_CLIENT_SHOW"),
        QStringLiteral("QEL_ORDER_DISCOUNT_SHOW"),
        QStringLiteral("QEL_SEAT_SHOW"),
        QStringLiteral("QEL_REPORT_SHOW"),
        QStringLiteral("QEL_PAYMODE"),
        QStringLiteral("QEL_PAYMODE_DISPLAY"),
        QStringLiteral("QEL_SELL_CLASS_SHOW"),
        QStringLiteral("QEL_SELL_SHOW"),
        QStringLiteral("QEL_SELL_UP_SHOW"),
        QStringLiteral("QEL_SELL_SALE_SHOW"),
        QStringLiteral("QEL_SELL_SALE_DISCOUNT_SHOW"),
        QStringLiteral("QEL_MEMBER"),
        QStringLiteral("QEL_MEMBER_PURCHASE"),
        QStringLiteral("QEL_MEMBER_PURCHASE_TICKET"),
        QStringLiteral("QEL_ORDER_PAY"),
        QStringLiteral("QEL_TICKET_PRINT"),
    };
    return tables;
}

void installSecurity(QSqlDatabase& db) {
    // The "does not exist, skipping" notices of a first install say nothing.
    exec(db, QStringLiteral("SET LOCAL client_min_messages = warning"));
    const QString group = QLatin1String(kOperatorGroupRole);
    createRoleOnce(db, group, "NOLOGIN");
    exec(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (ROLENAME VARCHAR(63) PRIMARY KEY,"
                            " NODECODE VARCHAR(2) NOT NULL, USERCODE VARCHAR(8) NOT NULL)")
                 .arg(kMappingTable));
    exec(db, QStringLiteral("REVOKE ALL ON %1 FROM PUBLIC").arg(kMappingTable));
    for (const char* function : kFunctions)
        exec(db, QString::fromUtf8(function));
    for (const char* name :
         {"qel_user()", "qel_has_right(VARCHAR, VARCHAR)", "qel_may_change_shared()"}) {
        exec(db, QStringLiteral("REVOKE ALL ON FUNCTION %1 FROM PUBLIC").arg(QLatin1String(name)));
        exec(db,
             QStringLiteral("GRANT EXECUTE ON FUNCTION %1 TO %2").arg(QLatin1String(name), group));
    }

    const QStringList& written = operatorWrittenTables();
    for (const TableDef& table : schemaTables()) {
        const QString name = QLatin1String(table.name);
        exec(db, QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(name, group));
        if (name == QLatin1String("QEL_LOGIN_FAILURE"))
            continue; // the embedded database's; nothing for an operator here
        if (name == QLatin1String("QEL_USER"))
            exec(db, QStringLiteral("GRANT SELECT (%1) ON %2 TO %3")
                         .arg(userColumnsReadable(), name, group));
        else
            exec(db, QStringLiteral("GRANT SELECT ON %1 TO %2").arg(name, group));
        if (written.contains(name))
            exec(db, QStringLiteral("GRANT INSERT, UPDATE, DELETE ON %1 TO %2").arg(name, group));

        if (hasColumn(table, "NODECODE")) {
            // Each node's policy comes with its first operator (installNodeAccess).
            exec(db, QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(name));
        } else if (written.contains(name)) {
            exec(db, QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(name));
            exec(db, QStringLiteral("DROP POLICY IF EXISTS qel_read ON %1").arg(name));
            exec(db, QStringLiteral("DROP POLICY IF EXISTS qel_shared ON %1").arg(name));
            exec(db,
                 QStringLiteral("CREATE POLICY qel_read ON %1 FOR SELECT USING (TRUE)").arg(name));
            exec(db, QStringLiteral("CREATE POLICY qel_shared ON %1 USING ((SELECT "
                                    "qel_may_change_shared())) WITH CHECK ((SELECT "
                                    "qel_may_change_shared()))")
                         .arg(name));
        }
    }
    // Again for the nodes that have operators, when this runs on a node made before.
    QSqlQuery mapped = execute(
        db, QStringLiteral("SELECT m.ROLENAME, m.NODECODE FROM %1 m JOIN pg_roles r ON r.rolname = "
                           "m.ROLENAME ORDER BY m.NODECODE")
                .arg(kMappingTable));
    QList<std::pair<QString, QString>> operators;
    while (mapped.next())
        operators.append({mapped.value(0).toString(), mapped.value(1).toString()});
    QString lastNode;
    for (const auto& [role, node] : operators) {
        if (node != lastNode)
            installNodeAccess(db, node);
        lastNode = node;
        grantOnce(db, identifier(nodeRole(node)), identifier(role));
    }
    // The code sources (the merchandise sale codes follow the highest stored one).
    exec(db, QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA public TO %1")
                 .arg(group));
    exec(db, QStringLiteral("DROP TRIGGER IF EXISTS qel_check_order ON QEL_ORDER_SHOW"));
    exec(db, QStringLiteral("CREATE TRIGGER qel_check_order BEFORE UPDATE ON QEL_ORDER_SHOW "
                            "FOR EACH ROW EXECUTE FUNCTION qel_check_order()"));
    exec(db, QStringLiteral("DROP TRIGGER IF EXISTS qel_check_payment ON QEL_ORDER_PAY"));
    exec(db, QStringLiteral("CREATE TRIGGER qel_check_payment BEFORE INSERT OR UPDATE ON "
                            "QEL_ORDER_PAY FOR EACH ROW EXECUTE FUNCTION qel_check_payment()"));
    exec(db,
         QStringLiteral("DROP TRIGGER IF EXISTS qel_check_order_client ON QEL_ORDER_CLIENT_SHOW"));
    exec(db, QStringLiteral("CREATE TRIGGER qel_check_order_client BEFORE UPDATE ON "
                            "QEL_ORDER_CLIENT_SHOW FOR EACH ROW EXECUTE FUNCTION "
                            "qel_check_order_client()"));
}

namespace {

void requireUser(QSqlDatabase& db, const QString& nodeCode, const QString& userCode) {
    if (!scalarValue(db,
                     QStringLiteral("SELECT 1 FROM QEL_USER WHERE NODECODE = %1 AND USERCODE = %2")
                         .arg(sqlLiteral(nodeCode), sqlLiteral(userCode)))
             .isValid())
        throw DatabaseError(QStringLiteral("节点 %1 没有用户 %2").arg(nodeCode, userCode));
}

QString passwordClause(QSqlDatabase& db, const QString& role, const QString& password) {
    if (password.isEmpty())
        return QStringLiteral("PASSWORD NULL");
    return QStringLiteral("PASSWORD %1").arg(sqlLiteral(scramVerifier(db, role, password)));
}

} // namespace

void createOperator(QSqlDatabase& db, const QString& nodeCode, const QString& userCode,
                    const QString& password) {
    requireUser(db, nodeCode, userCode);
    const QString role = operatorRole(nodeCode, userCode);
    // Without a password a new role cannot log in yet, and an existing one keeps its own.
    const bool exists =
        scalarValue(
            db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = %1").arg(sqlLiteral(role)))
            .isValid();
    const QString password_ =
        password.isEmpty() && exists ? QString() : passwordClause(db, role, password);
    Transaction transaction(db);
    createRoleOnce(db, identifier(role), "LOGIN");
    exec(db, QStringLiteral("ALTER ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE %2")
                 .arg(identifier(role), password_));
    grantOnce(db, QLatin1String(kOperatorGroupRole), identifier(role));
    // The role's node is the one in its name; it never moves to another.
    installNodeAccess(db, nodeCode);
    grantOnce(db, identifier(nodeRole(nodeCode)), identifier(role));
    exec(db,
         QStringLiteral("DELETE FROM %1 WHERE ROLENAME = %2").arg(kMappingTable, sqlLiteral(role)));
    exec(db, QStringLiteral("INSERT INTO %1 (ROLENAME, NODECODE, USERCODE) VALUES (%2, %3, %4)")
                 .arg(kMappingTable, sqlLiteral(role), sqlLiteral(nodeCode), sqlLiteral(userCode)));
    transaction.commit();
}

void setOperatorPassword(QSqlDatabase& db, const QString& nodeCode, const QString& userCode,
                         const QString& password) {
    requireUser(db, nodeCode, userCode);
    const QString role = operatorRole(nodeCode, userCode);
    if (!scalarValue(
             db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = %1").arg(sqlLiteral(role)))
             .isValid())
        throw DatabaseError(
            QStringLiteral("用户 %1 没有数据库登录角色 (qeldb useradd)").arg(userCode));
    exec(db, QStringLiteral("ALTER ROLE %1 %2")
                 .arg(identifier(role), passwordClause(db, role, password)));
}

void createOperatorsOfNode(QSqlDatabase& db, const QString& nodeCode, const QString& password) {
    QSqlQuery q = execute(db,
                          QStringLiteral("SELECT USERCODE FROM QEL_USER WHERE NODECODE = :node "
                                         "ORDER BY USERCODE"),
                          {{QStringLiteral("node"), nodeCode}});
    QStringList users;
    while (q.next())
        users << q.value(0).toString().trimmed();
    for (const QString& user : users)
        createOperator(db, nodeCode, user, password);
}

void dropOperator(QSqlDatabase& db, const QString& nodeCode, const QString& userCode) {
    const QString role = operatorRole(nodeCode, userCode);
    // The mapping and the role (with its node membership) go together or not at all.
    Transaction transaction(db);
    exec(db,
         QStringLiteral("DELETE FROM %1 WHERE ROLENAME = %2").arg(kMappingTable, sqlLiteral(role)));
    exec(db,
         QStringLiteral("UPDATE QEL_USER SET ISVALID = 'N' WHERE NODECODE = %1 AND USERCODE = %2")
             .arg(sqlLiteral(nodeCode), sqlLiteral(userCode)));
    exec(db, QStringLiteral("DROP ROLE IF EXISTS %1").arg(identifier(role)));
    transaction.commit();
}

} // namespace qel::server
