#include "Uuimodifycustomerinfo.h"
#include "ui_Uuimodifycustomerinfo.h"

#include "core/errors.h"
#include "core/sqltext.h"
#include "core/texts.h"
#include "dataset/datapacket.h"
#include "pipe/dbpipe.h"
#include "ui/actionlist.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"

#include <QSignalBlocker>

namespace qel::orderdesk {

namespace {

// Written for "no identity type": no type has this number.
constexpr qint32 kNoIdentTypeID = 0;

// `maxLength` is the column's size; a stored value is never cut short, as that
// would count as a change.
void showText(QLineEdit* edit, int maxLength, const QString& text) {
    // The limit has to be set before the text, because QLineEdit cuts a text to the limit in
    // force. A stored name of 25 characters in a field of 20 raises the limit to 25; a shorter one
    // leaves it at 20.
    edit->setMaxLength(qMax(maxLength, int(text.size())));
    edit->setText(text);
}

// The identity type number the order row holds now, for a type the provider's
// list does not know; the no-type number when the row has none.
qint32 storedIdentTypeID(const QString& orderCode) {
    TCADBPipe pipe;
    const DataPacket packet =
        pipe.GetData(_odrHContext.AsString(),
                     QStringLiteral("select IDENTTYPEID from QEL_ORDER_CLIENT_SHOW"
                                    " where NODECODE = %1 and ORDERCODE = %2")
                         .arg(sqlLiteral(_odrHContext.NodeCode), sqlLiteral(orderCode)));
    // A missing row, a NULL and a value that is no number all end as the no-type number, so the
    // caller cannot tell them apart.
    if (packet.rows.isEmpty() || packet.rows.first().value(0).isNull())
        return kNoIdentTypeID;
    bool ok = false;
    const qint32 id = packet.rows.first().value(0).toInt(&ok);
    return ok ? id : kNoIdentTypeID;
}

// Falls back from the name to the type code and then to the number: an entry with only the number
// 9 reads "未知证件类型（9）". The no-type entry is let out before that last step and stays blank.
QString certificateTypeLabel(const TCertificateTypeInfoRecord_KRV& type) {
    if (!type.IdentTypeName.isEmpty())
        return type.IdentTypeName;
    if (!type.CertificateType.isEmpty() || type.IdentTypeID == kNoIdentTypeID)
        return type.CertificateType;
    return QStringLiteral("未知证件类型（%1）").arg(type.IdentTypeID);
}

} // namespace

// The record is held by reference and written on saving and reloading, so it must outlive the
// dialog.
TUIModifyCustomerInfo::TUIModifyCustomerInfo(TodrHOrderInfoRecord& record, QWidget* parent)
    : QDialog(parent), m_record(record), m_actions(new ActionList(this)),
      ui(std::make_unique<Ui::TUIModifyCustomerInfo>()) {
    ui->setupUi(this);
    act_SaveModifiedCustomerInfo =
        m_actions->add(QStringLiteral("act_SaveModifiedCustomerInfo"), QStringLiteral("保存"));
    act_SaveModifiedCustomerInfo->setOnUpdate([this](Action& a) { a.setEnabled(IsModified()); });
    act_SaveModifiedCustomerInfo->setOnExecute(
        [this](Action&) { act_SaveModifiedCustomerInfoExecute(); });
    act_SaveModifiedCustomerInfo->bind(ui->bnSave);
    connect(ui->bnCancel, &QPushButton::clicked, this, &QDialog::reject);

    // Runs before the signals below are connected, so the first filling neither clears the
    // certificate number nor triggers updates.
    FormShow();

    connect(ui->cmbCertificatedType, &QComboBox::currentIndexChanged, this,
            &TUIModifyCustomerInfo::cmbCertificatedTypeChange);
    // "保存" follows every edit at once, besides the idle updates.
    for (QLineEdit* edit :
         {ui->etCustomerName, ui->etCertificateNumber, ui->etPhoneNumber, ui->etCellPhoneNumber,
          ui->etShippingAddress, ui->etOrderInvoiceHeader, ui->etShippingComment})
        connect(edit, &QLineEdit::textChanged, m_actions, &ActionList::updateAll);
    for (QComboBox* combo : {ui->cmbCertificatedType, ui->cmbShippingWay})
        connect(combo, &QComboBox::currentIndexChanged, m_actions, &ActionList::updateAll);
    // Nothing has fired yet at this point, so the action's first state has to be worked out here.
    m_actions->updateAll();
}

// Rebuilds both lists and the widgets from the record, on opening and again after a reload. The
// opened type number is set anew here as well, so the comparison starts afresh.
void TUIModifyCustomerInfo::FormShow() {
    const TCertificateTypeInfoRecord_KRV& orderType = m_record.CertificateType;
    TCertificateTypeInfoRecord_KRV none;
    none.IdentTypeID = kNoIdentTypeID;
    // Entry 0 is the no-type entry, and the search starts at 1. That lets a typeIndex of 0 also
    // mean "nothing found" in the branches below.
    m_certificateTypes = {none};
    m_certificateTypes += odrHDataProvider().GetCertificateTypes();
    int typeIndex = 0;
    for (int i = 1; i < m_certificateTypes.size(); ++i) {
        if (m_certificateTypes[i].CertificateType == orderType.CertificateType &&
            !orderType.CertificateType.isEmpty()) {
            typeIndex = i;
            break;
        }
    }
    if (typeIndex == 0 && !orderType.CertificateType.isEmpty()) {
        // A type the list does not know (added after it was loaded): offered as it
        // stands, so that saving something else keeps it.
        TCertificateTypeInfoRecord_KRV kept = orderType;
        // A negative number means the record does not know it, so the order row is asked; zero and
        // above are taken as they are.
        kept.IdentTypeID =
            kept.IdentTypeID >= 0 ? kept.IdentTypeID : storedIdentTypeID(m_record.OrderCode);
        m_certificateTypes.append(kept);
        typeIndex = int(m_certificateTypes.size()) - 1;
    } else if (typeIndex == 0) {
        // No type shown, but the row may hold a number that names no type (one since
        // removed): kept as an entry of its own rather than wiped by the next save.
        const qint32 stored = storedIdentTypeID(m_record.OrderCode);
        if (stored != kNoIdentTypeID) {
            // The number may belong to a listed type even though the record carries no type code,
            // so the list is searched before an entry is added. With numbers 0, 1, 2 listed and 9
            // stored, a new entry goes in at index 3 and is selected.
            for (int i = 1; i < m_certificateTypes.size() && typeIndex == 0; ++i)
                if (m_certificateTypes[i].IdentTypeID == stored)
                    typeIndex = i;
            if (typeIndex == 0) {
                TCertificateTypeInfoRecord_KRV kept;
                kept.IdentTypeID = stored;
                m_certificateTypes.append(kept);
                typeIndex = int(m_certificateTypes.size()) - 1;
            }
        }
    }
    // Taken from the selected entry, not from the record, because the number may just have been
    // read from the order row.
    m_openedIdentTypeID = m_certificateTypes[typeIndex].IdentTypeID;

    m_shippingWays = odrHDataProvider().GetShippingWays();
    int wayIndex = -1;
    for (int i = 0; i < m_shippingWays.size(); ++i)
        if (m_shippingWays[i].Code == m_record.ShippingWay.Code)
            wayIndex = i;
    // An order without a way code that matches no listed way leaves the index at -1, and the combo
    // then shows no choice.
    if (wayIndex < 0 && !m_record.ShippingWay.Code.isEmpty()) {
        // "配送至网点" and any other way this list does not offer stay choosable.
        TShippingWayTypeInfoRecord kept = m_record.ShippingWay;
        if (kept.Name.isEmpty())
            kept.Name = GetShippingWayDisplayName(kept.Code);
        m_shippingWays.append(kept);
        wayIndex = int(m_shippingWays.size()) - 1;
    }

    {
        // On a refill the handlers are already connected. The first item added to an empty combo
        // becomes current at index 0, which would run the no-type handler and update the action on
        // a half-filled form. The block ends with this scope.
        const QSignalBlocker blockType(ui->cmbCertificatedType);
        const QSignalBlocker blockWay(ui->cmbShippingWay);
        ui->cmbCertificatedType->clear();
        for (const TCertificateTypeInfoRecord_KRV& type : m_certificateTypes)
            ui->cmbCertificatedType->addItem(certificateTypeLabel(type));
        ui->cmbCertificatedType->setCurrentIndex(typeIndex);
        ui->cmbShippingWay->clear();
        for (const TShippingWayTypeInfoRecord& way : m_shippingWays)
            ui->cmbShippingWay->addItem(way.Name.isEmpty() ? way.Code : way.Name);
        ui->cmbShippingWay->setCurrentIndex(wayIndex);
    }

    showText(ui->etCustomerName, 20, m_record.CustomerName);
    showText(ui->etCertificateNumber, 32, m_record.IdentCode);
    showText(ui->etPhoneNumber, 24, m_record.CustomerTel);
    showText(ui->etCellPhoneNumber, 24, m_record.CustomerCellPhone);
    showText(ui->etShippingAddress, 100, m_record.FetchAddress);
    showText(ui->etOrderInvoiceHeader, 64, m_record.InvoiceHead);
    showText(ui->etShippingComment, 128, m_record.ShippingComment);
    ui->etCustomerName->setFocus();
}

// The first entry means "no certificate type", and a number without a type is not kept: choosing
// it empties the number field.
void TUIModifyCustomerInfo::cmbCertificatedTypeChange() {
    if (ui->cmbCertificatedType->currentIndex() == 0)
        ui->etCertificateNumber->clear();
}

// An index outside the list, such as the -1 of a combo without a choice, falls back to the no-type
// entry. The reference points into the list and is good only until FormShow rebuilds it.
const TCertificateTypeInfoRecord_KRV& TUIModifyCustomerInfo::ChosenCertificateType() const {
    const int index = ui->cmbCertificatedType->currentIndex();
    return m_certificateTypes.at(index >= 0 && index < m_certificateTypes.size() ? index : 0);
}

// Returned by value because the fallback is a temporary. With nothing chosen its code is empty,
// which equals the code of an order without a way and so does not count as a change.
TShippingWayTypeInfoRecord TUIModifyCustomerInfo::ChosenShippingWay() const {
    const int index = ui->cmbShippingWay->currentIndex();
    return index >= 0 && index < m_shippingWays.size() ? m_shippingWays[index]
                                                       : TShippingWayTypeInfoRecord{};
}

// Compares with the record at each call, so typing a change and undoing it disables saving again.
// The type is compared by its opened number, since the record's own may be unknown. Qt treats null
// and empty strings as equal, so a blank field does not count as edited.
bool TUIModifyCustomerInfo::IsModified() const {
    return ui->etCustomerName->text() != m_record.CustomerName ||
           ChosenCertificateType().IdentTypeID != m_openedIdentTypeID ||
           ui->etCertificateNumber->text() != m_record.IdentCode ||
           ui->etPhoneNumber->text() != m_record.CustomerTel ||
           ui->etCellPhoneNumber->text() != m_record.CustomerCellPhone ||
           ChosenShippingWay().Code != m_record.ShippingWay.Code ||
           ui->etShippingAddress->text() != m_record.FetchAddress ||
           ui->etOrderInvoiceHeader->text() != m_record.InvoiceHead ||
           ui->etShippingComment->text() != m_record.ShippingComment;
}

void TUIModifyCustomerInfo::act_SaveModifiedCustomerInfoExecute() {
    const TCertificateTypeInfoRecord_KRV type = ChosenCertificateType();
    const TShippingWayTypeInfoRecord way = ChosenShippingWay();
    bool saved = false;
    // Filled by position, in the same order as the new values below: name, address, telephone,
    // cell phone, certificate number, comment, invoice header, way code, type number. The texts
    // share one type, so two swapped entries would still compile.
    const TCustomerClientInfo opened{
        m_record.CustomerName,      m_record.FetchAddress,     m_record.CustomerTel,
        m_record.CustomerCellPhone, m_record.IdentCode,        m_record.ShippingComment,
        m_record.InvoiceHead,       m_record.ShippingWay.Code, m_openedIdentTypeID};
    try {
        // Lives inside the try block, so the normal cursor is back before an error box opens.
        const HourglassCursor wait;
        saved = odrHDataProvider().UpdateCustomerClientInfo(
            m_record.OrderCode,
            {ui->etCustomerName->text(), ui->etShippingAddress->text(), ui->etPhoneNumber->text(),
             ui->etCellPhoneNumber->text(), ui->etCertificateNumber->text(),
             ui->etShippingComment->text(), ui->etOrderInvoiceHeader->text(), way.Code,
             type.IdentTypeID},
            &opened);
    } catch (const RowChangedError& e) {
        // The reload replaces what the operator typed with the stored values; the message comes
        // first to say why.
        ShowErrorMessage(e.message(), texts::kErrorTitle);
        reloadRecord();
        return;
    } catch (const Error& e) {
        // Leaves the dialog open with the edits and the record untouched, so saving can be tried
        // again.
        ShowErrorMessage(e.message(), texts::kErrorTitle);
        return;
    }
    if (!saved) {
        ShowErrorMessage(QStringLiteral("保存失败，请联系管理员！"), texts::kErrorTitle);
        return;
    }
    // Reached only once the values are stored. Way and type are copied whole, so the caller's
    // record gets their names along with their codes.
    m_record.ShippingWay = way;
    m_record.CertificateType = type;
    m_record.CustomerName = ui->etCustomerName->text();
    m_record.IdentCode = ui->etCertificateNumber->text();
    m_record.CustomerTel = ui->etPhoneNumber->text();
    m_record.CustomerCellPhone = ui->etCellPhoneNumber->text();
    m_record.FetchAddress = ui->etShippingAddress->text();
    m_record.InvoiceHead = ui->etOrderInvoiceHeader->text();
    m_record.ShippingComment = ui->etShippingComment->text();
    accept();
}

void TUIModifyCustomerInfo::reloadRecord() {
    // What another workstation stored is shown, for the operator to decide again.
    bool reloaded = false;
    runShowingErrors([&] {
        const HourglassCursor wait;
        const auto found = odrHOrderInfoDataProvider().SearchOrderHandlerInfoEx(m_record.OrderCode);
        if (!found || found->Count() == 0) {
            reject(); // the order is gone from this operator's view
            return;
        }
        const TodrHOrderInfoRecord& now = *found->Items(0);
        m_record.CustomerName = now.CustomerName;
        m_record.IdentCode = now.IdentCode;
        m_record.CertificateType = now.CertificateType;
        m_record.CustomerTel = now.CustomerTel;
        m_record.CustomerCellPhone = now.CustomerCellPhone;
        m_record.FetchAddress = now.FetchAddress;
        m_record.InvoiceHead = now.InvoiceHead;
        m_record.ShippingComment = now.ShippingComment;
        m_record.ShippingWay = now.ShippingWay;
        reloaded = true;
    });
    if (!reloaded)
        return;
    FormShow();
    m_actions->updateAll();
}

// True only after a successful save. False does not promise an unchanged record: a reload followed
// by cancel leaves the newly read values in it.
bool ShowModifyCustomerInfoDialog(TodrHOrderInfoRecord& record, QWidget* parent) {
    TUIModifyCustomerInfo dialog(record, parent);
    return runModal(dialog) == QDialog::Accepted;
}

// Defined here because unique_ptr needs the complete form class to delete it, and the generated
// form header is included in this source.
TUIModifyCustomerInfo::~TUIModifyCustomerInfo() = default;

} // namespace qel::orderdesk
