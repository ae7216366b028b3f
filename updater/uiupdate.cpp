/*
 * Puts up a frameless splash window and runs the update engine behind it on a worker thread.
 * RunUpdate shows the window, starts the thread and returns, so an event loop has to run for
 * progress to appear. The window lives in another thread than run(), so the engine's signals
 * arrive as queued calls and the widgets are touched from one thread. At the end finishRun
 * collects the outcome, reports a configuration error, closes the window and emits runFinished.
 */
#include "uiupdate.h"

#include "core/programfolder.h"

#include <cstdio>
#include <limits>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QThread>

namespace qel::updater {

namespace {
constexpr int kWidth = 584;
constexpr int kHeight = 304;
constexpr int kBarWidth = 500;
constexpr int kBarHeight = 17;
// (584 - 500) / 2 leaves 42 pixels on either side of the bar and the prompt.
constexpr int kMargin = (kWidth - kBarWidth) / 2;
} // namespace

TUIUpdate::TUIUpdate(QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint), m_engine(new UpdateEngine(programFolder(), this)) {
    setObjectName(QStringLiteral("UIUpdate"));
    setWindowTitle(QStringLiteral("自动更新"));
    setFixedSize(kWidth, kHeight);
    // The object must outlive close(): finishRun still emits runFinished after it, and outcome()
    // may be read later.
    setAttribute(Qt::WA_DeleteOnClose, false);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kWidth, kHeight);
    Image1->setScaledContents(true);

    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    lblPrompt->setAttribute(Qt::WA_TranslucentBackground);
    lblPrompt->setAutoFillBackground(false);
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(15);
    lblPrompt->setFont(font);
    QPalette palette = lblPrompt->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    lblPrompt->setPalette(palette);
    lblPrompt->setGeometry(kMargin, kHeight - 64, kBarWidth, 20);

    pbProgress = new QProgressBar(this);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    pbProgress->setGeometry(kMargin, kHeight - 40, kBarWidth, kBarHeight);
    pbProgress->setTextVisible(false);
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);

    connect(m_engine, &UpdateEngine::promptChanged, this, &TUIUpdate::showPrompt);
    connect(m_engine, &UpdateEngine::progressMaximumChanged, this, &TUIUpdate::setProgressMaximum);
    connect(m_engine, &UpdateEngine::progressChanged, this, &TUIUpdate::FTPClientWork);
    // Queued ahead of the thread's finished signal, so the text is stored before finishRun looks
    // at it.
    connect(m_engine, &UpdateEngine::configurationError, this,
            [this](const QString& text) { m_configError = text; });

    m_showMessage = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QCoreApplication::applicationName(), text,
                        QMessageBox::Ok, this);
        box.exec();
    };
}

TUIUpdate::~TUIUpdate() {
    // Set only while a run has not been collected by finishRun. The engine is a child of this
    // window and is deleted after this body, so the worker must have left run() first.
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

void TUIUpdate::loadSplash() {
    const QString splash = programFile(QStringLiteral("images/splash.jpg"));
    if (QFile::exists(splash))
        Image1->setPixmap(QPixmap(splash));
}

void TUIUpdate::RunUpdate() {
    loadSplash();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    repaint();

    // The worker writes m_outcome and finishRun reads it after wait(), so the two accesses cannot
    // overlap.
    m_thread = QThread::create([this] { m_outcome = m_engine->run(); });
    connect(m_thread, &QThread::finished, this, &TUIUpdate::finishRun);
    m_thread->start();
}

void TUIUpdate::finishRun() {
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    // A screenshot run skips the message box, which is modal and would wait for a click.
    if (!m_screenshotFile.isEmpty()) {
        repaint();
        if (!grab().save(m_screenshotFile))
            std::fprintf(stderr, "updater: %s cannot be written\n", qPrintable(m_screenshotFile));
    } else if (!m_configError.isEmpty()) {
        m_showMessage(m_configError);
    }
    close();
    emit runFinished(m_outcome);
}

void TUIUpdate::showPrompt(const QString& text) {
    lblPrompt->setText(text);
    lblPrompt->repaint();
}

void TUIUpdate::setProgressMaximum(qint64 bytes) {
    m_progressShift = 0;
    // For 5,000,000,000 bytes the shift ends at 2: halved once it is still above 2,147,483,647,
    // halved twice it is 1,250,000,000.
    while ((bytes >> m_progressShift) > std::numeric_limits<int>::max())
        ++m_progressShift;
    pbProgress->setRange(0, int(qMax<qint64>(1, bytes >> m_progressShift))); // 0..0 would spin
    pbProgress->setValue(0);
}

void TUIUpdate::FTPClientWork(qint64 workCount) {
    // QProgressBar ignores a value above its maximum, so the clamp lets the bar fill up instead of
    // staying at its last position.
    pbProgress->setValue(int(qMin<qint64>(workCount >> m_progressShift, pbProgress->maximum())));
    lblPrompt->update();
}

} // namespace qel::updater
