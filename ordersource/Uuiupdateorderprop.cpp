/*
 * Edits the channel, company, representative and sales representative of the order that is current
 * in cdsOrder. Each time the program shows the dialog, the combos are filled from that record;
 * picking a channel or a company then clears the choices below it and narrows the next list.
 * Confirming first asks the server whether the order was reassigned meanwhile and then sends the
 * four keys, and the dialog closes as accepted only when the data module reports success. The
 * lists belong to the data module and are shared with the main screen, which has to set their
 * filters back afterwards.
 */
#include "Uuiupdateorderprop.h"

#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "Ucdupdateorder.h"
#include "ui/actionlist.h"
#include "ui/dblookupcombobox.h"
#include "ui/qeldialog.h"
#include "ui/snapinsupport.h"
#include "ui_Uuiupdateorderprop.h"

#include <QShowEvent>

namespace qel::ordersource {

TUIUpdateOrderProp::TUIUpdateOrderProp(TCDUpdateOrder& dataModule, QWidget* parent)
    : QDialog(parent), ActionList1(new ActionList(this)),
      actOK(ActionList1->add(QStringLiteral("actOK"), QStringLiteral("确定"))),
      m_dataModule(dataModule), ui(std::make_unique<Ui::TUIUpdateOrderProp>()) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    ActionList1->setObjectName(QStringLiteral("ActionList1"));
    // The larger value counts in each direction, so the width is at least 420 while 0 leaves the
    // height alone: a hint of 380 by 210 becomes 420 by 210.
    setFixedSize(sizeHint().expandedTo(QSize(420, 0)));

    ui->DBCB_Channel->setListSource(dataModule.cdsChannel, QStringLiteral("CHANNEL_CODE"),
                                    QStringLiteral("CHANNEL_NAME"));
    ui->DBCB_ChannelCom->setListSource(dataModule.cdsChannelCom, QStringLiteral("CHANNEL_COM_CODE"),
                                       QStringLiteral("CHANNEL_COM_NAME"));
    ui->DBCB_ChannelMen->setListSource(dataModule.cdsChannelMen, QStringLiteral("ID"),
                                       QStringLiteral("NAME"));
    ui->DBCB_SalesMen->setListSource(dataModule.cdsSalesMen, QStringLiteral("ID"),
                                     QStringLiteral("NAME"));
    connect(ui->DBCB_Channel, &DBLookupComboBox::Click, this,
            &TUIUpdateOrderProp::DBCB_ChannelClick);
    connect(ui->DBCB_ChannelCom, &DBLookupComboBox::Click, this,
            &TUIUpdateOrderProp::DBCB_ChannelComClick);
    // OK depends on all four combos, so a changed index in one of them, whether picked or set by
    // code, updates the action.
    for (DBLookupComboBox* combo :
         {ui->DBCB_Channel, ui->DBCB_ChannelCom, ui->DBCB_ChannelMen, ui->DBCB_SalesMen})
        connect(combo, &QComboBox::currentIndexChanged, ActionList1, &ActionList::updateAll);

    actOK->setOnUpdate([this](Action& a) {
        // An index of -1 means nothing is selected; a single combo in that state keeps OK
        // disabled, so no partial assignment is sent.
        a.setEnabled(
            ui->DBCB_Channel->currentIndex() >= 0 && ui->DBCB_ChannelCom->currentIndex() >= 0 &&
            ui->DBCB_ChannelMen->currentIndex() >= 0 && ui->DBCB_SalesMen->currentIndex() >= 0);
    });
    actOK->setOnExecute([this](Action&) { runShowingErrors([this] { actOKExecute(); }); });
    actOK->bind(ui->Button2);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
    ActionList1->updateAll();
}

// Defined here, where the Ui class is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
TUIUpdateOrderProp::~TUIUpdateOrderProp() = default;

DBLookupComboBox* TUIUpdateOrderProp::DBCB_Channel() const {
    return ui->DBCB_Channel;
}
DBLookupComboBox* TUIUpdateOrderProp::DBCB_ChannelCom() const {
    return ui->DBCB_ChannelCom;
}
DBLookupComboBox* TUIUpdateOrderProp::DBCB_ChannelMen() const {
    return ui->DBCB_ChannelMen;
}
DBLookupComboBox* TUIUpdateOrderProp::DBCB_SalesMen() const {
    return ui->DBCB_SalesMen;
}

void TUIUpdateOrderProp::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. Loading the order again then would overwrite what the user has already chosen.
    if (!event->spontaneous())
        FormShow();
}

// The order's own assignment, each list narrowed to its parent's choice first.
void TUIUpdateOrderProp::FormShow() {
    ClientDataSet& order = *m_dataModule.cdsOrder;
    // Reads the current record of cdsOrder, so the caller must have moved the dataset to the
    // chosen order before showing the dialog.
    const auto value = [&](const char* name) {
        return order.FieldByName(QLatin1String(name)).AsString().trimmed();
    };
    ui->DBText1->setText(value("ORDERCODE"));
    ui->DBCB_Channel->setFocus();
    ui->DBCB_Channel->SetKeyValue(value("CHANNEL_CODE"));
    m_dataModule.FilterChannelCom(value("CHANNEL_CODE"));
    ui->DBCB_ChannelCom->SetKeyValue(value("CHANNEL_COM_CODE"));
    m_dataModule.FilterChannelMen(value("CHANNEL_COM_CODE"));
    ui->DBCB_ChannelMen->SetKeyValue(value("CHANNELMANID"));
    ui->DBCB_SalesMen->SetKeyValue(value("SALESMANID"));
    ActionList1->updateAll();
}

void TUIUpdateOrderProp::DBCB_ChannelClick() {
    if (ui->DBCB_Channel->currentIndex() < 0)
        return;
    // Both choices belonged to the former channel. Clearing them also disables OK until a company
    // and a representative are picked again.
    ui->DBCB_ChannelCom->setCurrentIndex(-1);
    ui->DBCB_ChannelMen->setCurrentIndex(-1);
    m_dataModule.FilterChannelCom(ui->DBCB_Channel->KeyValue());
}

void TUIUpdateOrderProp::DBCB_ChannelComClick() {
    if (ui->DBCB_ChannelCom->currentIndex() < 0)
        return;
    ui->DBCB_ChannelMen->setCurrentIndex(-1);
    m_dataModule.FilterChannelMen(ui->DBCB_ChannelCom->KeyValue());
}

void TUIUpdateOrderProp::actOKExecute() {
    // Another user may have reassigned the order since the list was loaded, so the server is asked
    // just before storing. If it was, the dialog stays open and nothing is sent.
    if (m_dataModule.GetUpdateNo()) {
        ShowPromptMessage(texts::kOrderChangedBefore, texts::kHintTitle);
        return;
    }
    // The sales representative goes before the channel representative. All four arguments are
    // strings, so the compiler would not notice a swap. On failure the dialog stays open with its
    // choices.
    if (m_dataModule.SetOrderClient(ui->DBCB_Channel->KeyValue(), ui->DBCB_ChannelCom->KeyValue(),
                                    ui->DBCB_SalesMen->KeyValue(), ui->DBCB_ChannelMen->KeyValue()))
        accept();
}

} // namespace qel::ordersource
