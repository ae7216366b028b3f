#include "logindialog.h"

#include "core/errors.h"
#include "core/texts.h"
#include "ui/errorfunnel.h"
#include "ui/hourglasscursor.h"
#include "ui/qeldialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qel::host {

LoginDialog::LoginDialog(LoginService& service, QString nodeCode, QWidget* parent)
    : QDialog(parent), m_service(service), m_nodeCode(std::move(nodeCode)) {
    setObjectName(QStringLiteral("LoginDialog"));
    setWindowTitle(QStringLiteral("登录 - QEL 票务客户端"));

    auto* title = new QLabel(texts::kProductName, this);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);

    etUserCode = new QLineEdit(this);
    etUserCode->setObjectName(QStringLiteral("etUserCode"));
    etUserCode->setMaxLength(8);
    etPassword = new QLineEdit(this);
    etPassword->setObjectName(QStringLiteral("etPassword"));
    etPassword->setEchoMode(QLineEdit::Password);
    etPassword->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText |
                                    Qt::ImhSensitiveData);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("节点:"), new QLabel(m_nodeCode, this));
    form->addRow(QStringLiteral("用户名:"), etUserCode);
    form->addRow(QStringLiteral("密码:"), etPassword);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("登录"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &LoginDialog::tryLogin);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addSpacing(8);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void LoginDialog::tryLogin() {
    const QString userCode = etUserCode->text().trimmed();
    if (userCode.isEmpty()) {
        ShowWarningMessage(QStringLiteral("请输入用户名"), texts::kWarningTitle);
        etUserCode->setFocus();
        return;
    }
    QString password = etPassword->text();
    etPassword->clear();
    const bool answered = runShowingErrors([&] {
        HourglassCursor wait;
        m_session = m_service.authenticate(m_nodeCode, userCode, std::move(password));
    });
    if (!answered)
        return;
    if (!m_session) {
        ShowErrorMessage(QStringLiteral("用户名或密码错误"), texts::kErrorTitle);
        etPassword->setFocus();
        return;
    }
    accept();
}

} // namespace qel::host
