#pragma once

#include "dataset/datapacket.h"
#include "pipe/broker.h"

#include <QString>

namespace qel {

// The pay-mode area of the server: the pay modes (shared by every node) and the
// node's offers, one row per pay mode and module ("01" merchandise sale, "02"
// call-centre orders, "03" online orders). Context string first, one transaction
// per call.
class TCAPay {
public:
    explicit TCAPay(TosORBClient& client = ORB());

    // PAYMODECODE, CNAME, ENAME, DISPLAY, in display order.
    DataPacket GetPay(const QString& context);
    // The context node's offers: NODECODE, PAYMODECODE, ACTIONMODULE, ISPRINTNOTE.
    DataPacket GetPayDisplay(const QString& context);

    // Store a change log of pay modes / of the node's offers. False, with nothing
    // stored, when a code is taken; DatabaseError for every other fault.
    bool SetPay(const QString& context, const ChangeSet& delta);
    bool SetPayDisplay(const QString& context, const ChangeSet& delta);
    // Both in one transaction: a pay mode is never stored without its offers, nor
    // its offers without it. Either change set may be empty.
    bool SetPayAndDisplay(const QString& context, const ChangeSet& payDelta,
                          const ChangeSet& displayDelta);

private:
    TosORBClient& m_client;
};

} // namespace qel
