// qelticket: the node's ticket signing key and the check at the door.
//
//   qelticket keygen [FOLDER] [--if-missing]
//       writes qelticket.key (secret, owner only) and qelticket.pub into FOLDER
//       (the program folder by default); an existing key is never overwritten
//   qelticket verify TEXT [PUBKEY]
//       checks the text a ticket's QR code holds against the node's public key
//       (PUBKEY, else qelticket.pub of the program folder), offline
//
// Exit status: 0 done / a real ticket, 1 not a ticket of the node, 2 usage, 3 no key.
#include "core/commandline.h"
#include "core/errors.h"
#include "core/programfolder.h"
#include "outside/saleticket/ticketsign.h"

#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

using namespace qel;
using namespace qel::saleticket;

namespace {

int usage() {
    std::fprintf(stderr, "usage: qelticket keygen [FOLDER] [--if-missing]\n"
                         "       qelticket verify TEXT [PUBKEY]\n");
    return 2;
}

int keygen(QStringList args) {
    const bool ifMissing = args.removeAll(QStringLiteral("--if-missing")) > 0;
    if (args.size() > 1)
        return usage();
    const QString folder = args.isEmpty() ? programFolder() : args.first();
    const QDir dir(folder);
    const bool haveSecret = QFile::exists(dir.filePath(QLatin1String(kTicketSecretKeyFile)));
    const bool havePublic = QFile::exists(dir.filePath(QLatin1String(kTicketPublicKeyFile)));
    if (ifMissing && haveSecret && havePublic)
        return 0;
    GenerateTicketKeys(folder);
    std::printf("已生成 %s（请妥善保管）和 %s。\n",
                qPrintable(dir.filePath(QLatin1String(kTicketSecretKeyFile))),
                qPrintable(dir.filePath(QLatin1String(kTicketPublicKeyFile))));
    return 0;
}

int verify(const QStringList& args) {
    if (args.isEmpty() || args.size() > 2)
        return usage();
    QByteArray key;
    try {
        key = LoadTicketPublicKey(args.value(1));
    } catch (const Error& e) {
        sayError("qelticket", e.message());
        return 3;
    }
    const TVerifiedTicket ticket = VerifyTicketText(key, args.first());
    if (!ticket.Valid) {
        std::printf("无效：不是本销售点出的票\n");
        return 1;
    }
    std::printf("有效：销售点 %s 订单 %s 座位 %s\n", qPrintable(ticket.NodeCode),
                qPrintable(ticket.OrderCode), qPrintable(ticket.SeatCode));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return runCommandLine(
        app.arguments().mid(1),
        {"qelticket",
         {},
         QStringLiteral(
             "qelticket keygen [FOLDER] [--if-missing]   the node's ticket signing key\n"
             "qelticket verify TEXT [PUBKEY]             check a ticket's QR code text\n"),
         usage,
         3,
         false,
         {{"keygen", keygen}, {"verify", verify}}});
}
