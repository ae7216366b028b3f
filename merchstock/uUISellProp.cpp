/*
 * Edits one merchandise record in a fixed-size dialog whose controls are bound straight to the
 * data module's datasets. The constructor does all the binding, limits what can be typed and ties
 * the confirm button to the module's actSave. Each show then runs FormShow, which resets the
 * inputs that must start empty and centres the dialog. The caption doubles as a mode switch, so it
 * has to be set before the dialog is shown.
 */
#include "uUISellProp.h"

#include "dataset/clientdataset.h"
#include "uCDSell.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/dblookupcombobox.h"
#include "ui/snapinsupport.h"
#include "ui_uUISellProp.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>

namespace qel::merchstock {

namespace {

// Lets only the given characters (and backspace and Enter) be typed into an edit;
// keys that type nothing (arrows, Delete, shortcuts) pass as they are.
class KeyFilter : public QObject {
public:
    KeyFilter(QObject* parent, QString allowed) : QObject(parent), m_allowed(std::move(allowed)) {}

protected:
    // Returning true swallows the key press, and returning false passes it on to the edit. Events
    // other than key presses go to the base class.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return ||
            key->key() == Qt::Key_Enter)
            return false;
        const QString text = key->text();
        // Control combinations yield no text or a control character, as Ctrl+C gives code 3, so
        // they pass without a look at the allowed set.
        if (text.isEmpty() || !text.at(0).isPrint())
            return false;
        // A key press that carries several characters is dropped whole if one of them is not
        // allowed.
        for (const QChar c : text)
            if (!m_allowed.contains(c))
                return true; // dropped
        return false;
    }

private:
    QString m_allowed;
};

} // namespace

TUISellProp::TUISellProp(TCDSell& dataModule, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TUISellProp>()) {
    ui->setupUi(this);
    setFixedSize(455, 418);
    DBLookupComboBox1 = ui->DBLookupComboBox1;
    QELDBEdit1 = ui->QELDBEdit1;
    QELDBEdit2 = ui->QELDBEdit2;
    QELDBEdit3 = ui->QELDBEdit3;
    QELDBEdit4 = ui->QELDBEdit4;
    QELDBEdit5 = ui->QELDBEdit5;
    QELDBEdit6 = ui->QELDBEdit6;
    Edit1 = ui->Edit1;
    Label1 = ui->Label1;

    ClientDataSet* const items = dataModule.cdsSell;
    bindFieldLabel(ui->QELDBLabel1, dataModule.cdsSellClassTemp, QStringLiteral("CNAME"));
    const struct {
        QLabel* label;
        const char* field;
    } labels[] = {{ui->QELDBLabel2, "SELLCODE"}, {ui->QELDBLabel3, "CNAME"},
                  {ui->QELDBLabel4, "ENAME"},    {ui->QELDBLabel5, "AMOUNT"},
                  {ui->QELDBLabel6, "PRICE"},    {ui->QELDBLabel7, "TOTALAMOUNT"}};
    for (const auto& l : labels)
        bindFieldLabel(l.label, items, QString::fromLatin1(l.field));
    DBLookupComboBox1->setListSource(dataModule.cdsSellClassTemp, QStringLiteral("SELLCLASSCODE"),
                                     QStringLiteral("CNAME"));
    DBLookupComboBox1->setMovesCursor(true);
    QELDBEdit1->setDataSource(items, QStringLiteral("SELLCODE"));
    QELDBEdit2->setDataSource(items, QStringLiteral("CNAME"));
    QELDBEdit3->setDataSource(items, QStringLiteral("ENAME"));
    QELDBEdit4->setDataSource(items, QStringLiteral("AMOUNT"));
    QELDBEdit5->setDataSource(items, QStringLiteral("PRICE"));
    QELDBEdit6->setDataSource(items, QStringLiteral("TOTALAMOUNT"));
    // The stock and price edits refresh their length limits from the fields;
    // validators keep them to six and eight characters all the same.
    QELDBEdit4->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,6}")), QELDBEdit4));
    QELDBEdit5->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral(".{0,8}")), QELDBEdit5));
    // The filter is a child of the edit it watches and is deleted with it. The quantity takes
    // digits only, while the price filter below also lets the decimal point through.
    Edit1->installEventFilter(new KeyFilter(Edit1, QStringLiteral("0123456789")));
    QELDBEdit5->installEventFilter(new KeyFilter(QELDBEdit5, QStringLiteral("0123456789.")));

    dataModule.actSave->bind(ui->Button1);
    connect(ui->Button2, &QPushButton::clicked, this, &TUISellProp::Button2Click);
}

TUISellProp::~TUISellProp() = default;

void TUISellProp::showEvent(QShowEvent* event) {
    // Runs before the base class handles the event, so the fields are reset and the position is
    // set first.
    FormShow();
    QDialog::showEvent(event);
}

void TUISellProp::FormShow() {
    // Edit1 is bound to no dataset field, so a quantity from an earlier show would stay in it
    // without this.
    Edit1->clear();
    // A new item holds the price 0, but the operator must type one.
    if (windowTitle() == QStringLiteral("新品添加"))
        QELDBEdit5->clear();
    centreOnScreen(*this);
}

void TUISellProp::Button2Click() {
    // Closes with the rejected result only; the item record is neither posted nor cancelled here,
    // so that is left to the code that ran the dialog.
    reject();
}

} // namespace qel::merchstock
