/*
 * Finds a help text by name under the program folder and shows it read-only in a modal dialog
 * built for the occasion. A file that is missing or cannot be opened is reported with its full
 * path instead, and the result is then false.
 */
#include "helppage.h"

#include "core/programfolder.h"
#include "core/texts.h"
#include "ui/qeldialog.h"
#include "ui/uiseams.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace qel {

QString helpPagePath(const QString& name) {
    return QDir(programFolder()).filePath(QStringLiteral("help/%1.txt").arg(name));
}

bool showHelpPage(QWidget* parent, const QString& name, const QString& caption) {
    const QString path = helpPagePath(name);
    QFile file(path);
    if (!file.exists()) {
        ShowPromptMessage(QStringLiteral("没有找到本模块的帮助文件 %1").arg(path),
                          texts::kPromptTitle);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ShowErrorMessage(QStringLiteral("无法读取帮助文件 %1: %2").arg(path, file.errorString()),
                         texts::kErrorTitle);
        return false;
    }
    // At most 262144 bytes are read; a longer file is shown up to there.
    const QString text = QString::fromUtf8(file.read(256 * 1024));

    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("dlgHelp"));
    dialog.setWindowTitle(QStringLiteral("帮助 - %1").arg(caption));
    // The dialog is on the stack and owns its children, so they are deleted with it.
    auto* layout = new QVBoxLayout(&dialog);
    auto* page = new QPlainTextEdit(&dialog);
    page->setObjectName(QStringLiteral("mmHelp"));
    page->setReadOnly(true);
    page->setPlainText(text);
    layout->addWidget(page);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    // The Close button has the reject role, hence rejected and not accepted.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(560, 420);
    runModal(dialog);
    return true;
}

} // namespace qel
