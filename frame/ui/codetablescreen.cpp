#include "ui/codetablescreen.h"

#include "core/texts.h"
#include "dataset/clientdataset.h"
#include "ui/actionlist.h"
#include "ui/dbcontrols.h"
#include "ui/errorfunnel.h"
#include "ui/helppage.h"
#include "ui/hourglasscursor.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"

#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

namespace qel {

// QELActionList1 is declared ahead of the actions in the class, so it is built before the
// initialisers that call add() on it. Keep that order in the header.
CodeTableModule::CodeTableModule(QObject* owner, const QString& objectName)
    : QObject(owner), QELActionList1(new ActionList(this)),
      actAdd(QELActionList1->add(QStringLiteral("actAdd"), QStringLiteral(" 新建 "))),
      actModifiy(QELActionList1->add(QStringLiteral("actModifiy"), QStringLiteral(" 编辑 "))),
      actDel(QELActionList1->add(QStringLiteral("actDel"), QStringLiteral("删除"))),
      actRetrieve(QELActionList1->add(QStringLiteral("actRetrieve"), QStringLiteral(" 刷新 "))),
      actHelp(QELActionList1->add(QStringLiteral("actHelp"), QStringLiteral(" 帮助 "))),
      actClose(QELActionList1->add(QStringLiteral("actClose"), QStringLiteral(" 关闭 "))),
      actSave(QELActionList1->add(QStringLiteral("actSave"), QStringLiteral("确定"))),
      actPassword(QELActionList1->add(QStringLiteral("actPassword"), QStringLiteral("重置口令"))) {
    setObjectName(objectName);
    QELActionList1->setObjectName(QStringLiteral("QELActionList1"));
}

CodeTableModule::~CodeTableModule() = default;

void CodeTableModule::setUpActions(ClientDataSet& list) {
    actRetrieve->setOnExecute([this](Action&) { actRetrieveExecute(); });
    actAdd->setOnExecute([this](Action&) { actAddExecute(); });
    actModifiy->setOnExecute([this](Action&) { actModifiyExecute(); });
    actDel->setOnExecute([this](Action&) { actDelExecute(); });
    actSave->setOnExecute([this](Action&) { actSaveExecute(); });

    // A disabled action says why in its tool tip.
    actAdd->setOnUpdate([this, &list](Action& a) {
        if (!list.Active())
            a.setEnabledOr(false, texts::kListNotRead);
        else
            a.setEnabledOr(mayChange(), texts::kNoRightToChange);
    });
    const auto needsChangeableRow = [this, &list](Action& a) {
        QString whyNot;
        if (!list.Active())
            whyNot = texts::kListNotRead;
        else if (!mayChange())
            whyNot = texts::kNoRightToChange;
        else if (list.RecordCount() == 0)
            whyNot = QStringLiteral("没有选中的记录");
        else if (!currentMayChange())
            whyNot = QStringLiteral("当前记录是固定的，不可修改");
        a.setEnabledOr(whyNot.isEmpty(), whyNot);
    };
    actModifiy->setOnUpdate(needsChangeableRow);
    actDel->setOnUpdate(needsChangeableRow);
}

// When `read` throws, SetData is not reached and the list keeps the rows it had.
void CodeTableModule::load(ClientDataSet& list, const std::function<DataPacket()>& read) {
    runShowingErrors([&] {
        HourglassCursor wait;
        list.SetData(read());
    });
}

// Null when the owner is not a widget.
QWidget* CodeTableModule::screen() const {
    return qobject_cast<QWidget*>(parent());
}

CodeTableScreen::CodeTableScreen(QWidget* parent)
    : QWidget(parent), SnapIn(new TQELCSnapIn(this)) {}

CodeTableScreen::~CodeTableScreen() = default;

void CodeTableScreen::setUpScreen(CodeTableModule& module, const Parts& parts,
                                  std::function<void()> load) {
    setAttribute(Qt::WA_DeleteOnClose); // closing the screen frees it
    connect(SnapIn, &TQELCSnapIn::OnContextChange, this,
            [&module](TQELCSnapIn* sender) { module.QELContext.SetAsString(sender->Context()); });

    QToolBar& bar = *parts.bar;
    addActionButton(bar, module.actAdd, "ToolButton1");
    addActionButton(bar, module.actModifiy, "ToolButton2");
    if (parts.offersDelete) {
        addActionButton(bar, module.actDel, "ToolButton3");
    } else {
        // This button has no action behind it, so no update handler can switch it on again.
        bar.addSeparator();
        addPlainButton(bar, "ToolButton3", QStringLiteral("删除"))->setEnabled(false);
    }
    bar.addSeparator();
    addActionButton(bar, module.actRetrieve, "ToolButton4");
    bar.addSeparator();
    // Copied because `parts` is only a reference, while the help handler runs long after this
    // call. The window title is read at the click instead.
    const QString helpPage = parts.helpPage;
    const auto showHelp = [this, helpPage] { showHelpPage(this, helpPage, windowTitle()); };
    if (parts.helpIsAction) {
        addActionButton(bar, module.actHelp, "ToolButton5");
        module.actHelp->setOnExecute([showHelp](Action&) { showHelp(); });
    } else {
        connect(addPlainButton(bar, "ToolButton5", QStringLiteral("帮助")), &QToolButton::clicked,
                this, showHelp);
    }
    connect(addPlainButton(bar, "ToolButton13", module.actClose->text()), &QToolButton::clicked,
            this, &QWidget::close);

    // The data set goes first: it installs the model whose columns setColumnWidths then sizes.
    parts.grid->setDataSet(parts.list, parts.columns);
    parts.grid->setColumnWidths(parts.widths);
    loadOnFirstShow(*this, std::move(load));
}

CodeTableDialog::CodeTableDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {}

CodeTableDialog::~CodeTableDialog() = default;

void CodeTableDialog::setUpDialog(CodeTableModule& module, ClientDataSet& list,
                                  const QString& subject, const QSize& size, QPushButton* ok,
                                  QPushButton* close) {
    setFixedSize(size);
    m_list = &list;
    m_subject = subject;
    // The button takes over the save action's caption and state. The other button rejects, which
    // makes runPropertyDialog drop the unsaved record.
    module.actSave->bind(ok);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void CodeTableDialog::showEvent(QShowEvent* event) {
    if (m_list)
        setWindowTitle(propertyDialogTitle(m_list->State(), m_subject));
    centreOnScreen(*this);
    QDialog::showEvent(event);
}

} // namespace qel
