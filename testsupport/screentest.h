#pragma once

// Helpers for tests that drive a screen as an operator would: find controls by
// name, type into them, work through the modal dialogs the screen opens, and save
// a picture of a window for a person to look at.

#include "ui/snapinplugin.h"
#include "ui/uiseams.h"

#include <functional>
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QPluginLoader>
#include <QTest>
#include <QWidget>

namespace qel::test {

// The named child of `parent`; fails the test when there is none.
template <typename T> T* child(const QObject* parent, const QString& name) {
    T* found = parent->findChild<T*>(name);
    EXPECT_NE(found, nullptr) << "no child " << name.toStdString();
    return found;
}

// Lets queued work (first-show loads, deferred deletes) run.
inline void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Types `text` into the widget key by key (any characters, Chinese too; a line
// break is the Return key), replacing what it holds unless `append`.
inline void typeInto(QWidget* widget, const QString& text, bool append = false) {
    widget->setFocus();
    if (!append)
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
    if (!append)
        QTest::keyClick(widget, Qt::Key_Delete);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n')) {
            QTest::keyClick(widget, Qt::Key_Return);
            continue;
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

// The texts of the entries of a choice list, top to bottom.
inline QStringList comboItems(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

inline void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
}

// Plays the operator at every modal dialog opened while it lives: `operate` runs
// with the dialog on screen; the code that opened it sees the dialog's result,
// which is "rejected" when `operate` left it open (as if "关闭" was pressed).
class DialogOperator {
public:
    explicit DialogOperator(std::function<void(QDialog&)> operate)
        : m_operate(std::move(operate)), m_runner([this](QDialog& dialog) {
              ++m_opened;
              dialog.show();
              QApplication::processEvents();
              m_operate(dialog);
              const int result = dialog.isVisible() ? int(QDialog::Rejected) : dialog.result();
              dialog.hide();
              return result;
          }) {}
    int opened() const { return m_opened; }

private:
    std::function<void(QDialog&)> m_operate;
    int m_opened = 0;
    ScopedModalRunner m_runner;
};

// The snap-in of the plug-in file at `path`, loaded as the host loads it and
// expected to be called `name` with `caption`; null, failing the test with the
// loader's reason, when it does not load.
inline ISnapInPlugin* loadSnapInPlugin(const QString& path, const QString& name,
                                       const QString& caption) {
    QPluginLoader loader(path);
    auto* plugin = qobject_cast<ISnapInPlugin*>(loader.instance());
    EXPECT_TRUE(plugin) << loader.errorString().toStdString();
    if (!plugin)
        return nullptr;
    EXPECT_EQ(plugin->name(), name);
    EXPECT_EQ(plugin->caption(), caption);
    return plugin;
}

// With QEL_SCREENSHOTS set, saves a picture of `widget` there as `name`.png.
inline void saveScreenshot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("QEL_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QApplication::processEvents();
    EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

} // namespace qel::test
