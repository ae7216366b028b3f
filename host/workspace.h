#pragma once

#include "loginservice.h"

#include <QMainWindow>
#include <QPointer>

class QLabel;
class QListWidget;
class QStackedWidget;
class QTabWidget;

namespace qel::host {

class SnapInLoader;

// The host's main window: the snap-ins listed on the left, their main forms in
// closable tabs, node, user and group in the status bar. Each form gets the
// login context through its "SnapIn" component; closing a tab frees the form.
class Workspace : public QMainWindow {
    Q_OBJECT
public:
    Workspace(SnapInLoader& loader, Session session, QWidget* parent = nullptr);
    ~Workspace() override;

    // Opens the snap-in's form in a tab (or shows the tab it already has), loading
    // its plug-in first if need be. The form; nullptr when there is no such snap-in,
    // its plug-in did not load (which is shown) or it gave no form.
    QWidget* openSnapIn(const QString& nameOrCaption);
    void closeTab(int index);
    // The new context goes to every open form.
    void setSession(Session session);
    const Session& session() const { return m_session; }

    QTabWidget* tabs() const { return m_tabs; }
    QListWidget* navigation() const { return m_navigation; }

private:
    void buildMenus();
    void updateStatus();
    void updateEmptyPage();
    void fillNavigation();
    void showCurrentHelp();
    int navigationWidth() const;
    void markCurrentSnapIn();
    void handContextTo(QWidget* form);

    SnapInLoader& m_loader;
    Session m_session;
    QListWidget* m_navigation = nullptr;
    QTabWidget* m_tabs = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_statusNode = nullptr;
    QLabel* m_statusUser = nullptr;
    QLabel* m_statusGroup = nullptr;
};

} // namespace qel::host
