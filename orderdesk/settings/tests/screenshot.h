#pragma once

#include <QDir>
#include <QPixmap>
#include <QWidget>

// With QEL_SCREENSHOT_DIR set, a test saves a picture of the dialog it drives there,
// so that a person can look at the screen; otherwise nothing happens.
inline void saveScreenshot(QWidget& widget, const QString& name) {
    const QString dir = qEnvironmentVariable("QEL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    widget.grab().save(QDir(dir).filePath(name + QLatin1String(".png")));
}
