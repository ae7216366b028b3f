#pragma once

#include "updateengine.h"

#include <functional>
#include <QWidget>

class QLabel;
class QProgressBar;
class QThread;

namespace qel::updater {

// The updater's splash window: a picture, a line of progress text and a progress bar,
// while the engine works on its own thread.
class TUIUpdate : public QWidget {
    Q_OBJECT
public:
    explicit TUIUpdate(QWidget* parent = nullptr);
    ~TUIUpdate() override;

    // Shows the window and starts the run; the window closes itself at the end.
    void RunUpdate();

    Outcome outcome() const { return m_outcome; }
    bool isRunning() const { return m_thread != nullptr; }

    // Grab the window into this file just before it closes (for looking at it).
    void setScreenshotFile(const QString& path) { m_screenshotFile = path; }
    // Shows the configuration error; a plain message box unless replaced (tests).
    void setMessageShower(std::function<void(const QString&)> show) {
        m_showMessage = std::move(show);
    }

    QLabel* Image1;
    QLabel* lblPrompt;
    QProgressBar* pbProgress;

signals:
    void runFinished(qel::updater::Outcome outcome);

public slots:
    void FTPClientWork(qint64 workCount);

private:
    void loadSplash();
    void showPrompt(const QString& text);
    void setProgressMaximum(qint64 bytes);
    void finishRun();

    UpdateEngine* m_engine;
    QThread* m_thread = nullptr;
    Outcome m_outcome = Outcome::ClientStarted;
    QString m_configError;
    QString m_screenshotFile;
    std::function<void(const QString&)> m_showMessage;
    int m_progressShift = 0; // bytes >> shift fit the bar's int range
};

} // namespace qel::updater
