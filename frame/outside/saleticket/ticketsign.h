#pragma once

// The signature a ticket carries in its QR code: the node's Ed25519 key signs the
// node, the order code and the seat code, so the door can tell, offline and with
// the public key alone, a ticket this node printed from one made up elsewhere.
//
// The node's key pair lives beside the program, as the pack keys do:
// "qelticket.key" (secret, the owner alone may read it) on the workstations that
// print, "qelticket.pub" wherever tickets are checked. Both hold base64 text.

#include <QByteArray>
#include <QString>

namespace qel::saleticket {

inline constexpr const char* kTicketSecretKeyFile = "qelticket.key";
inline constexpr const char* kTicketPublicKeyFile = "qelticket.pub";

// Writes a new key pair into `folder`; an existing key is never overwritten.
// Throws Error naming the file.
void GenerateTicketKeys(const QString& folder);

// The keys of the program folder (or of the file given). Throws Error naming the
// file when it is missing, unreadable or holds no key of the right size.
QByteArray LoadTicketSecretKey(const QString& path = QString());
QByteArray LoadTicketPublicKey(const QString& path = QString());

// "QELT1|node|order|seat|signature": the text a ticket's QR code holds (the
// signature in base64url, over everything before it). Throws Error for a code
// with a "|" in it.
QString SignedTicketText(const QByteArray& secretKey, const QString& nodeCode,
                         const QString& orderCode, const QString& seatCode);

struct TVerifiedTicket {
    bool Valid = false;
    QString NodeCode;
    QString OrderCode;
    QString SeatCode;
};
// The ticket a scanned text names, Valid only when its signature is good.
TVerifiedTicket VerifyTicketText(const QByteArray& publicKey, const QString& text);

} // namespace qel::saleticket
