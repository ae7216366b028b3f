#include "uCDPay.h"

#include "adapters/changelog.h"
#include "adapters/tcapay.h"
#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"
#include "ui/codetableflow.h"
#include "ui/snapinsupport.h"
#include "uUIPayProp.h"

namespace qel::paymodes {

namespace {

const QString kInsert = QStringLiteral("Insert");
const QString kEdit = QStringLiteral("Edit");
const QString kDel = QStringLiteral("Del");
// The modules a new pay mode is offered in: merchandise sale, call centre, online.
const QStringList kModules = {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03")};

FieldDef field(const char* name, int size, const char* label, bool required) {
    return dataField(name, FieldType::String, size, label, required);
}

// Persistent fields: kept whenever the server's packet replaces the rows.
QList<FieldDef> payFields() {
    return {field("PAYMODECODE", 1, "支付编号", true), field("CNAME", 16, "名称(中文)", true),
            field("ENAME", 16, "名称(英文)", false), field("DISPLAY", 2, "显示顺序", false)};
}

QList<FieldDef> offerFields() {
    return {field("NODECODE", 2, "", false), field("PAYMODECODE", 1, "", false),
            field("ACTIONMODULE", 2, "", false), field("ISPRINTNOTE", 1, "", false)};
}

} // namespace

TCDPay::TCDPay(QObject* owner)
    : CodeTableModule(owner, QStringLiteral("CDPay")), cdsPay(new ClientDataSet(this)),
      cdsPay_DisPlay(new ClientDataSet(this)),
      actGetPay(QELActionList1->add(QStringLiteral("actGetPay"), QStringLiteral("支付方式"))),
      actGetPayDisplay(QELActionList1->add(QStringLiteral("actGetPayDisplay"),
                                           QStringLiteral("actGetPayDisplay"))) {
    cdsPay->setObjectName(QStringLiteral("cdsPay"));
    cdsPay_DisPlay->setObjectName(QStringLiteral("cdsPay_DisPlay"));
    // Define the fields, then close: a list is open only once the server filled it.
    cdsPay->CreateDataSet(payFields());
    cdsPay->Close();
    cdsPay->AddIndex(QStringLiteral("MyIndex"), QStringLiteral("DISPLAY"));
    cdsPay->SetIndexName(QStringLiteral("MyIndex"));
    cdsPay_DisPlay->CreateDataSet(offerFields());
    cdsPay_DisPlay->Close();

    actGetPay->setOnExecute([this](Action&) { actGetPayExecute(); });
    actGetPayDisplay->setOnExecute([this](Action&) { actGetPayDisplayExecute(); });
    setUpActions(*cdsPay);
}

TCDPay::~TCDPay() = default;

bool TCDPay::mayChange() const {
    return scopeMayChange(QELContext, QELContext.OwnerGroup);
}

bool TCDPay::currentMayChange() const {
    static const QStringList fixed = {QStringLiteral("G"), QStringLiteral("X"),
                                      QStringLiteral("K")};
    return !fixed.contains(cdsPay->FieldByName(QStringLiteral("PAYMODECODE")).AsString());
}

// --- loading -------------------------------------------------------------------

void TCDPay::actGetPayExecute() {
    load(*cdsPay, [this] { return TCAPay().GetPay(QELContext.AsString()); });
}

void TCDPay::actGetPayDisplayExecute() {
    load(*cdsPay_DisPlay, [this] { return TCAPay().GetPayDisplay(QELContext.AsString()); });
}

void TCDPay::actRetrieveExecute() {
    actGetPayExecute();
    actGetPayDisplayExecute();
}

// --- add and edit --------------------------------------------------------------

void TCDPay::editInDialog(bool isNew) {
    // Offers whose pay mode was stored but which could not be sent are dropped with
    // the flow: the next edit of that pay mode offers it again.
    m_outdated = false;
    runPropertyDialogOf<TUIPayProp>(UIPayProp, *this, screen(), *cdsPay,
                                    [&](TUIPayProp&) {
                                        SetDataSetReadOnly(isNew);
                                        if (isNew)
                                            cdsPay->Insert();
                                        else
                                            cdsPay->Edit();
                                    },
                                    {cdsPay_DisPlay});
    // Another workstation changed the pay mode meanwhile: show what is stored now.
    if (m_outdated)
        actRetrieveExecute();
}

void TCDPay::SetDataSetReadOnly(bool isNew) {
    cdsPay->FieldByName(QStringLiteral("PAYMODECODE")).SetReadOnly(!isNew);
}

bool TCDPay::ValidData(QObject* /*sender*/) {
    return requiredFieldsFilled(*cdsPay);
}

void TCDPay::actSaveExecute() {
    TUIPayProp* const dialog = UIPayProp;
    if (!dialog)
        return;
    dialog->focusSaveButton(); // the editor being typed in hands its text over
    const bool editing =
        cdsPay->State() == DataSetState::Insert || cdsPay->State() == DataSetState::Edit;
    if (editing) {
        Field display = cdsPay->FieldByName(QStringLiteral("DISPLAY"));
        if (display.AsString().size() == 1)
            display.SetAsString(QLatin1Char('0') + display.AsString());
    }
    const QString mode = cdsPay->State() == DataSetState::Insert ? kInsert : kEdit;
    if (!ValidData(dialog))
        return;
    postAndSendFromDialog(
        *cdsPay, QStringLiteral("PAYMODECODE"), *dialog,
        [this] { return hasChangesToSend(*cdsPay) || cdsPay_DisPlay->ChangeCount() > 0; },
        [this, mode] { return sendChanges(mode); });
}

// --- sending and deleting ----------------------------------------------------------

bool TCDPay::SetPay(const QString& mode) {
    return sendChanges(mode) == SendResult::Stored;
}

SendResult TCDPay::sendChanges(const QString& mode) {
    const bool payModeChanged = hasChangesToSend(*cdsPay);
    if (!payModeChanged)
        cdsPay->CancelUpdates();
    // Offers of a pay mode that was stored while they were not: sent on the next try.
    const bool offersPending = cdsPay_DisPlay->ChangeCount() > 0;
    if (!payModeChanged && !offersPending)
        return SendResult::Stored;
    // Offers are sent with a new or deleted pay mode, and whenever a pay mode had
    // none here yet, so that no offer is shown that was never stored; all of it in
    // one call, so that a pay mode is never stored without its offers.
    const bool appended = appendMissingOffers();
    const bool sendOffers = mode == kInsert || mode == kDel || appended || offersPending;
    const SendResult result = sendShowingErrors([&] {
        TCAPay adapter;
        if (!adapter.SetPayAndDisplay(QELContext.AsString(),
                                      payModeChanged ? cdsPay->Delta() : ChangeSet(),
                                      sendOffers ? cdsPay_DisPlay->Delta() : ChangeSet()))
            return SendResult::Refused;
        cdsPay->MergeChangeLog();
        if (sendOffers)
            cdsPay_DisPlay->MergeChangeLog();
        return SendResult::Stored;
    });
    // Offers made up for this try belong to a pay mode that was not stored.
    if (result != SendResult::Stored && appended)
        cdsPay_DisPlay->CancelUpdates();
    // Editing on from a pay mode another workstation changed makes no sense: the
    // dialog closes and the list is read again.
    m_outdated = result == SendResult::Outdated;
    if (m_outdated && UIPayProp)
        UIPayProp->reject();
    return result;
}

// The current pay mode without an offer row gets one per module, not printing a
// statement.
bool TCDPay::appendMissingOffers() {
    if (cdsPay->IsEmpty())
        return false;
    const QString code = cdsPay->FieldByName(QStringLiteral("PAYMODECODE")).AsString();
    if (cdsPay_DisPlay->Locate(QStringLiteral("PAYMODECODE"), code))
        return false;
    for (const QString& module : kModules) {
        cdsPay_DisPlay->Append();
        cdsPay_DisPlay->FieldByName(QStringLiteral("NODECODE")).SetAsString(QELContext.NodeCode);
        cdsPay_DisPlay->FieldByName(QStringLiteral("PAYMODECODE")).SetAsString(code);
        cdsPay_DisPlay->FieldByName(QStringLiteral("ACTIONMODULE")).SetAsString(module);
        cdsPay_DisPlay->FieldByName(QStringLiteral("ISPRINTNOTE")).SetAsString(QStringLiteral("N"));
        cdsPay_DisPlay->Post();
    }
    return true;
}

void TCDPay::actDelExecute() {
    deleteFromList(QStringLiteral("您确定要删除这个支付方式吗？"),
                   [this] {
                       const QString code =
                           cdsPay->FieldByName(QStringLiteral("PAYMODECODE")).AsString();
                       for (int i = 0; i < kModules.size(); ++i) {
                           if (cdsPay_DisPlay->Locate(QStringLiteral("PAYMODECODE"), code))
                               cdsPay_DisPlay->Delete();
                       }
                       cdsPay->Delete();
                       m_outdated = false;
                       return SetPay(kDel);
                   },
                   {cdsPay, cdsPay_DisPlay});
    if (m_outdated)
        actRetrieveExecute();
}

} // namespace qel::paymodes
