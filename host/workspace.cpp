#include "workspace.h"

#include "core/errors.h"
#include "core/texts.h"
#include "snapinloader.h"
#include "ui/errorfunnel.h"
#include "ui/helppage.h"
#include "ui/qeldialog.h"
#include "ui/snapin.h"
#include "ui/snapinplugin.h"

#include <algorithm>
#include <cstdio>
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qel::host {

namespace {
const char* const kSnapInProperty = "qelSnapInName";
// Item role that holds the module's name. Group headings have no such data, so the open handler
// ignores them.
const int kNameRole = Qt::UserRole + 1;

QWidget* welcomePage(QWidget* parent) {
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(2);
    auto* title = new QLabel(QStringLiteral("欢迎使用 QEL 票务客户端"), page);
    title->setObjectName(QStringLiteral("lblWelcome"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    auto* hint = new QLabel(QStringLiteral("请在左侧的功能模块中选择要打开的模块"), page);
    hint->setAlignment(Qt::AlignCenter);
    hint->setStyleSheet(QStringLiteral("color: #667085;"));
    layout->addWidget(title);
    layout->addSpacing(12);
    layout->addWidget(hint);
    layout->addStretch(3);
    return page;
}
} // namespace

Workspace::Workspace(SnapInLoader& loader, Session session, QWidget* parent)
    : QMainWindow(parent), m_loader(loader), m_session(std::move(session)) {
    setObjectName(QStringLiteral("Workspace"));
    setWindowTitle(texts::kProductName);
    // A counter monitor may be 1366 x 768: never larger than the screen shows.
    const QRect available = screen()->availableGeometry();
    resize(std::min(1280, available.width()), std::min(800, available.height()));

    // The module list at a fixed width beside the pages: nothing to drag.
    auto* central = new QWidget(this);
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* side = new QWidget(central);
    side->setObjectName(QStringLiteral("pnlNavigation"));
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    auto* sideTitle = new QLabel(QStringLiteral("功能模块"), side);
    sideTitle->setObjectName(QStringLiteral("lblNavigation"));
    sideTitle->setStyleSheet(QStringLiteral(
        "QLabel { background: #1f3a5f; color: white; font-weight: bold; padding: 8px 12px; }"));
    m_navigation = new QListWidget(side);
    m_navigation->setObjectName(QStringLiteral("lstSnapIns"));
    m_navigation->setStyleSheet(
        QStringLiteral("QListWidget { border: none; background: #f4f6fa; padding-top: 6px; }"
                       "QListWidget::item { border: none; background: transparent;"
                       " padding-left: 14px; }"
                       "QListWidget::item:hover { background: #e6edf7; }"
                       "QListWidget::item:selected { background: #d6e4f5; color: #1f3a5f;"
                       " border-left: 3px solid #1f3a5f; padding-left: 11px; }"));
    fillNavigation();
    sideLayout->addWidget(sideTitle);
    sideLayout->addWidget(m_navigation);
    // As wide as the longest caption needs, the same whatever tab is open.
    side->setFixedWidth(navigationWidth());
    const auto open = [this](QListWidgetItem* item) {
        if (const QString name = item->data(kNameRole).toString(); !name.isEmpty())
            openSnapIn(name);
    };
    connect(m_navigation, &QListWidget::itemActivated, this, open);
    connect(m_navigation, &QListWidget::itemClicked, this, open);

    m_pages = new QStackedWidget(central);
    m_pages->addWidget(welcomePage(m_pages));
    m_tabs = new QTabWidget(m_pages);
    m_tabs->setObjectName(QStringLiteral("tabWorkspace"));
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->setDocumentMode(true);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &Workspace::closeTab);
    connect(m_tabs, &QTabWidget::currentChanged, this, &Workspace::markCurrentSnapIn);
    m_pages->addWidget(m_tabs);

    row->addWidget(side);
    row->addWidget(m_pages, 1);
    setCentralWidget(central);

    m_statusNode = new QLabel(this);
    m_statusUser = new QLabel(this);
    m_statusGroup = new QLabel(this);
    m_statusNode->setObjectName(QStringLiteral("lblStatusNode"));
    m_statusUser->setObjectName(QStringLiteral("lblStatusUser"));
    m_statusGroup->setObjectName(QStringLiteral("lblStatusGroup"));
    for (QLabel* label : {m_statusNode, m_statusUser, m_statusGroup}) {
        label->setStyleSheet(QStringLiteral("QLabel { padding: 0 14px; }"));
        statusBar()->addWidget(label);
    }

    buildMenus();
    updateStatus();
    updateEmptyPage();
}

// The forms go before the loader can: free them while their code is loaded.
Workspace::~Workspace() {
    // Removing tabs changes the current one, so the signals are cut first to keep
    // markCurrentSnapIn from running during tear-down.
    disconnect(m_tabs, nullptr, this, nullptr);
    while (m_tabs->count() > 0)
        closeTab(0);
}

void Workspace::buildMenus() {
    QMenu* system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    QAction* closeCurrent = system->addAction(QStringLiteral("关闭当前页(&C)"));
    closeCurrent->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    connect(closeCurrent, &QAction::triggered, this, [this] {
        // The shortcut also works with no tab open, when the current index is -1.
        if (m_tabs->currentIndex() >= 0)
            closeTab(m_tabs->currentIndex());
    });
    system->addSeparator();
    QAction* quit = system->addAction(QStringLiteral("退出(&X)"));
    connect(quit, &QAction::triggered, this, &QWidget::close);

    QMenu* modules = menuBar()->addMenu(QStringLiteral("模块(&M)"));
    modules->setObjectName(QStringLiteral("mnuSnapIns"));
    for (const SnapInLoader::SnapIn& s : m_loader.snapIns()) {
        // The lambda captures this copy, so it holds no reference to the loader's entry.
        const QString name = s.name;
        QAction* open = modules->addAction(s.caption);
        connect(open, &QAction::triggered, this, [this, name] { openSnapIn(name); });
    }
    if (m_loader.snapIns().empty())
        modules->addAction(QStringLiteral("(没有可用的模块)"))->setEnabled(false);
    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    QAction* page = help->addAction(QStringLiteral("本模块帮助(&H)"));
    page->setObjectName(QStringLiteral("actHelpPage"));
    page->setShortcut(QKeySequence(Qt::Key_F1));
    connect(page, &QAction::triggered, this, &Workspace::showCurrentHelp);
}

// F1: the help page of the screen in front (the module list's, with no tab open).
void Workspace::showCurrentHelp() {
    QWidget* form = m_tabs->currentWidget();
    if (!form || m_pages->currentIndex() == 0) {
        ShowPromptMessage(QStringLiteral("请先在左侧打开一个模块，再按 F1 查看它的帮助"),
                          texts::kPromptTitle);
        return;
    }
    // The form's tag leads back to the loader's entry for the caption. If the loader finds no
    // entry, no page opens.
    const SnapInLoader::SnapIn* snapIn = m_loader.find(form->property(kSnapInProperty).toString());
    if (snapIn)
        showHelpPage(this, snapIn->name, snapIn->caption);
}

void Workspace::updateStatus() {
    const TQELContext& c = m_session.context;
    m_statusNode->setText(QStringLiteral("节点: %1").arg(c.NodeCode));
    m_statusUser->setText(QStringLiteral("用户: %1 (%2)").arg(c.UserName, c.UserCode));
    // The group's name when the session carries one, otherwise the code from the context.
    m_statusGroup->setText(
        QStringLiteral("用户组: %1")
            .arg(m_session.groupName.isEmpty() ? c.GroupCode : m_session.groupName));
}

// The modules under their group's heading (when the plug-ins name groups), in the
// loader's order.
void Workspace::fillNavigation() {
    const int rowHeight = m_navigation->fontMetrics().height() + 16;
    bool anyGroup = false;
    // One module with a group is enough to turn headings on. Modules without a group then go under
    // 其他.
    for (const SnapInLoader::SnapIn& s : m_loader.snapIns())
        anyGroup = anyGroup || !s.group.isEmpty();
    QString heading;
    bool first = true;
    for (const SnapInLoader::SnapIn& s : m_loader.snapIns()) {
        const QString group = s.group.isEmpty() ? QStringLiteral("其他") : s.group;
        // A heading is added where the group differs from the last heading. Modules in groups A,
        // A, B give two headings, but A, B, A gives three, so a group needs its modules side by
        // side in the loader's order.
        if (anyGroup && (first || group != heading)) {
            auto* title = new QListWidgetItem(group, m_navigation);
            // Without flags the heading can be neither selected nor enabled.
            title->setFlags(Qt::NoItemFlags);
            QFont bold = m_navigation->font();
            bold.setBold(true);
            title->setFont(bold);
            title->setForeground(QColor(0x1f, 0x3a, 0x5f));
            // Only the height counts here: with a font 17 pixels high, module rows get 33 pixels
            // and headings 29.
            title->setSizeHint(QSize(0, rowHeight - 4));
            heading = group;
        }
        first = false;
        auto* item = new QListWidgetItem(s.caption, m_navigation);
        item->setData(kNameRole, s.name);
        item->setToolTip(s.fileName);
        item->setSizeHint(QSize(0, rowHeight));
        if (anyGroup)
            item->setData(Qt::UserRole + 2, group);
    }
}

// Starts from the list's title, so the panel has a sensible width even without modules. A widest
// caption of 120 pixels and a scroll bar of 16 give 120 + 14 + 3 + 16 + 24 = 177.
int Workspace::navigationWidth() const {
    int widest = m_navigation->fontMetrics().horizontalAdvance(QStringLiteral("功能模块"));
    for (const SnapInLoader::SnapIn& s : m_loader.snapIns())
        widest = std::max(widest, m_navigation->fontMetrics().horizontalAdvance(s.caption));
    // The item's indent, the selection mark, a scroll bar and some air.
    return widest + 14 + 3 + m_navigation->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 24;
}

// Makes the list follow the tab in front, however it got there. With no tab the name is empty and
// every item is deselected.
void Workspace::markCurrentSnapIn() {
    QWidget* form = m_tabs->currentWidget();
    const QString name = form ? form->property(kSnapInProperty).toString() : QString();
    for (int i = 0; i < m_navigation->count(); ++i) {
        QListWidgetItem* item = m_navigation->item(i);
        item->setSelected(!name.isEmpty() && item->data(kNameRole).toString() == name);
    }
}

// Must run after each change in the number of tabs, as openSnapIn and closeTab do.
void Workspace::updateEmptyPage() {
    m_pages->setCurrentIndex(m_tabs->count() > 0 ? 1 : 0);
}

QWidget* Workspace::openSnapIn(const QString& nameOrCaption) {
    const SnapInLoader::SnapIn* snapIn = m_loader.find(nameOrCaption);
    if (!snapIn)
        return nullptr;
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (m_tabs->widget(i)->property(kSnapInProperty).toString() == snapIn->name) {
            m_tabs->setCurrentIndex(i);
            return m_tabs->widget(i);
        }
    }
    QString error;
    ISnapInPlugin* plugin = m_loader.plugin(*snapIn, &error);
    if (!plugin) {
        ShowErrorMessage(error, texts::kErrorTitle);
        return nullptr;
    }
    QWidget* form = nullptr;
    if (!runShowingErrors([&] { form = plugin->createMainForm(m_tabs); }))
        return nullptr;
    if (!form) {
        ShowErrorMessage(QStringLiteral("模块 %1 没有提供主窗体").arg(snapIn->caption),
                         texts::kErrorTitle);
        return nullptr;
    }
    form->setProperty(kSnapInProperty, snapIn->name);
    // The context first: a form that loads when it is first shown loads with it.
    handContextTo(form);
    const int index = m_tabs->addTab(form, snapIn->caption);
    m_tabs->setCurrentIndex(index);
    updateEmptyPage();
    return form;
}

void Workspace::handContextTo(QWidget* form) {
    // Matched by both type and object name among the form's descendants. A form without it still
    // opens, with a line on stderr.
    auto* snapIn = form->findChild<TQELCSnapIn*>(QStringLiteral("SnapIn"));
    if (!snapIn) {
        std::fprintf(stderr, "QELClient2: form of %s has no SnapIn component; no context given\n",
                     qPrintable(form->property(kSnapInProperty).toString()));
        return;
    }
    // What the snap-in does with the context (load its data) may fail; that is
    // shown, and the form stays open.
    runShowingErrors([&] { snapIn->SetContext(m_session.context.AsString()); });
}

// An index out of range yields no widget and does nothing. The form is destroyed before this
// returns, so callers must drop their pointers to it, and the form's own code must not call this.
void Workspace::closeTab(int index) {
    QWidget* form = m_tabs->widget(index);
    if (!form)
        return;
    m_tabs->removeTab(index);
    // removeTab only takes the page out of the tab widget, so the form has to be freed here.
    delete form;
    updateEmptyPage();
}

void Workspace::setSession(Session session) {
    // Stored first, because handContextTo reads the context from m_session. Each hand-over deals
    // with its own failure, so one form's error does not keep the new context from the rest.
    m_session = std::move(session);
    updateStatus();
    for (int i = 0; i < m_tabs->count(); ++i)
        handContextTo(m_tabs->widget(i));
}

} // namespace qel::host
