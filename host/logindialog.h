#pragma once

#include "loginservice.h"

#include <optional>
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace qel::host {

// User code and password. OK checks them with the login service; a wrong user or
// password gets a message and the dialog stays open with the password cleared.
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    LoginDialog(LoginService& service, QString nodeCode, QWidget* parent = nullptr);

    // The session once the dialog was accepted.
    const std::optional<Session>& session() const { return m_session; }

    QLineEdit* etUserCode = nullptr;
    QLineEdit* etPassword = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void tryLogin();

    LoginService& m_service;
    QString m_nodeCode;
    std::optional<Session> m_session;
};

} // namespace qel::host
