#include "testsnapin.h"

#include "core/context.h"
#include "core/errors.h"
#include "ui/actionlist.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinsupport.h"
#include "ui/uiseams.h"

#include <QDialog>
#include <QVBoxLayout>

TUIHostTest::TUIHostTest(QWidget* parent) : QWidget(parent) {
    SnapIn = new qel::TQELCSnapIn(this);
    connect(SnapIn, &qel::TQELCSnapIn::OnContextChange, this, &TUIHostTest::SnapInContextChange);
    ActionList = new qel::ActionList(this);
    lblUser = new QLabel(this);
    lblUser->setObjectName(QStringLiteral("lblUser"));
    btnHello = new QPushButton(this);
    btnHello->setObjectName(QStringLiteral("btnHello"));

    qel::Action* hello = ActionList->add(QStringLiteral("actHello"), QStringLiteral("问候"));
    // Reads m_context when it runs, so the button follows a context that arrives after
    // construction.
    hello->setOnUpdate([this](qel::Action& a) {
        a.setEnabled(!qel::TQELContext::fromString(m_context).UserCode.isEmpty());
    });
    hello->setOnExecute([this](qel::Action&) {
        qel::ShowPromptMessage(
            QStringLiteral("你好，%1").arg(qel::TQELContext::fromString(m_context).UserName),
            QStringLiteral("提示信息"));
    });
    hello->bind(btnHello);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblUser);
    layout->addWidget(btnHello);
    layout->addStretch();
#ifdef TEST_SNAPIN_ASKS
    // Asks before it shows anything, as a screen that needs a search first.
    qel::loadOnFirstShow(*this, [this] {
        QDialog question(this);
        question.setObjectName(QStringLiteral("dlgQuestion"));
        auto* ok = new QPushButton(QStringLiteral("确定"), &question);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, &question, &QDialog::accept);
        (new QVBoxLayout(&question))->addWidget(ok);
        // Any way of closing the dialog other than accepting it counts as 关闭.
        lblUser->setText(qel::runModal(question) == QDialog::Accepted ? QStringLiteral("确定")
                                                                      : QStringLiteral("关闭"));
    });
#endif
}

void TUIHostTest::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows, such as a return to this tab, must not overwrite the recorded value.
    if (!m_shown)
        m_atFirstShow = m_context;
    m_shown = true;
}

void TUIHostTest::SnapInContextChange(qel::TQELCSnapIn* sender) {
    m_context = sender->Context();
    m_received << m_context;
    lblUser->setText(qel::TQELContext::fromString(m_context).UserName);
    if (qel::TQELContext::fromString(m_context).UserCode == QLatin1String("fails"))
        throw qel::DatabaseError(QStringLiteral("测试模块无法装载数据"));
}

#ifdef TEST_SNAPIN_UNRESOLVED
extern "C" int qelHostTestMissing;
#endif

QWidget* HostTestPlugin::createMainForm(QWidget* parent) {
    auto* form = new TUIHostTest(parent);
#ifdef TEST_SNAPIN_UNRESOLVED
    form->lblUser->setNum(qelHostTestMissing);
#endif
    return form;
}
