// Our calls into libpq, which is opened at the first one instead of at every start:
// with the TLS, Kerberos and LDAP libraries it brings in it is the costliest library
// to load, and a SQLite node never calls it. On PostgreSQL, Qt's driver has loaded it
// by then. The definitions are hidden: they serve the code linked with them and never
// stand in for libpq's own symbols.
//
// A call of a libpq function not listed here fails the link as an undefined
// reference: add the function below with its signature from libpq-fe.h.
#include "core/ondemandlibrary.h"

#pragma GCC visibility push(hidden)
#include <libpq-fe.h>
#pragma GCC visibility pop

#define QEL_LIBPQ(result, name, parameters, arguments)                                             \
    QEL_ON_DEMAND_FUNCTION(QEL_LIBPQ_SONAME, result, name, parameters, arguments)

QEL_LIBPQ(ConnStatusType, PQstatus, (const PGconn* conn), (conn))
QEL_LIBPQ(int, PQbackendPID, (const PGconn* conn), (conn))
QEL_LIBPQ(PGTransactionStatusType, PQtransactionStatus, (const PGconn* conn), (conn))
QEL_LIBPQ(char*, PQerrorMessage, (const PGconn* conn), (conn))
QEL_LIBPQ(PGresult*, PQexec, (PGconn * conn, const char* query), (conn, query))
QEL_LIBPQ(PGresult*, PQprepare,
          (PGconn * conn, const char* stmtName, const char* query, int nParams,
           const Oid* paramTypes),
          (conn, stmtName, query, nParams, paramTypes))
QEL_LIBPQ(int, PQsendQueryParams,
          (PGconn * conn, const char* command, int nParams, const Oid* paramTypes,
           const char* const* paramValues, const int* paramLengths, const int* paramFormats,
           int resultFormat),
          (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats,
           resultFormat))
QEL_LIBPQ(int, PQsendQueryPrepared,
          (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues,
           const int* paramLengths, const int* paramFormats, int resultFormat),
          (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))
QEL_LIBPQ(int, PQsetSingleRowMode, (PGconn * conn), (conn))
QEL_LIBPQ(PGresult*, PQgetResult, (PGconn * conn), (conn))
QEL_LIBPQ(int, PQisBusy, (PGconn * conn), (conn))
QEL_LIBPQ(int, PQconsumeInput, (PGconn * conn), (conn))
QEL_LIBPQ(int, PQputCopyData, (PGconn * conn, const char* buffer, int nbytes),
          (conn, buffer, nbytes))
QEL_LIBPQ(int, PQputCopyEnd, (PGconn * conn, const char* errormsg), (conn, errormsg))
QEL_LIBPQ(ExecStatusType, PQresultStatus, (const PGresult* res), (res))
QEL_LIBPQ(char*, PQresultErrorMessage, (const PGresult* res), (res))
QEL_LIBPQ(char*, PQresultErrorField, (const PGresult* res, int fieldcode), (res, fieldcode))
QEL_LIBPQ(int, PQnfields, (const PGresult* res), (res))
QEL_LIBPQ(char*, PQfname, (const PGresult* res, int field_num), (res, field_num))
QEL_LIBPQ(Oid, PQftype, (const PGresult* res, int field_num), (res, field_num))
QEL_LIBPQ(int, PQfsize, (const PGresult* res, int field_num), (res, field_num))
QEL_LIBPQ(int, PQfmod, (const PGresult* res, int field_num), (res, field_num))
QEL_LIBPQ(char*, PQgetvalue, (const PGresult* res, int tup_num, int field_num),
          (res, tup_num, field_num))
QEL_LIBPQ(int, PQgetlength, (const PGresult* res, int tup_num, int field_num),
          (res, tup_num, field_num))
QEL_LIBPQ(int, PQgetisnull, (const PGresult* res, int tup_num, int field_num),
          (res, tup_num, field_num))
QEL_LIBPQ(void, PQclear, (PGresult * res), (res))
QEL_LIBPQ(void, PQfreemem, (void* ptr), (ptr))
QEL_LIBPQ(char*, PQencryptPasswordConn,
          (PGconn * conn, const char* passwd, const char* user, const char* algorithm),
          (conn, passwd, user, algorithm))
