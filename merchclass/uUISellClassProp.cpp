#include "uUISellClassProp.h"

#include "dataset/clientdataset.h"
#include "uCDSellClass.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui_uUISellClassProp.h"

#include <QGuiApplication>
#include <QScreen>

using namespace qel;

TUISellClassProp::TUISellClassProp(TCDSellClass& dataModule, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_dataModule(dataModule), ui(std::make_unique<Ui::TUISellClassProp>()) {
    ui->setupUi(this);
    setFixedSize(424, 368);

    ClientDataSet* const classes = dataModule.cdsSellClass;
    const struct {
        QLabel* label;
        const char* field;
    } labels[] = {{ui->QELDBLabel1, "SELLCLASSCODE"},
                  {ui->QELDBLabel2, "CNAME"},
                  {ui->QELDBLabel3, "ENAME"},
                  {ui->QELDBLabel4, "DESCRIPTION"}};
    for (const auto& l : labels)
        bindFieldLabel(l.label, classes, QString::fromLatin1(l.field));
    ui->QELDBEdit1->setDataSource(classes, QStringLiteral("SELLCLASSCODE"));
    ui->QELDBEdit2->setDataSource(classes, QStringLiteral("CNAME"));
    ui->QELDBEdit3->setDataSource(classes, QStringLiteral("ENAME"));
    ui->QELDBMemo1->setDataSource(classes, QStringLiteral("DESCRIPTION"));

    dataModule.actSave->bind(ui->Button1);
    connect(ui->Button2, &QPushButton::clicked, this, &TUISellClassProp::Button2Click);
}

TUISellClassProp::~TUISellClassProp() = default;

void TUISellClassProp::showEvent(QShowEvent* event) {
    FormShow();
    QDialog::showEvent(event);
}

void TUISellClassProp::FormShow() {
    switch (m_dataModule.cdsSellClass->State()) {
    case DataSetState::Insert:
        setWindowTitle(QStringLiteral("新建种类"));
        break;
    case DataSetState::Edit:
        setWindowTitle(QStringLiteral("编辑种类"));
        break;
    default:
        setWindowTitle(QStringLiteral("查看种类"));
        break;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TUISellClassProp::Button2Click() {
    reject();
}
