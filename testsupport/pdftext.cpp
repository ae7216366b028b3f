/*
 * Runs the Poppler command-line tools on a PDF and turns their output into values a test can
 * check. Text, fonts and page count all go through one process helper, which records a test
 * failure and returns an empty string on error. Line checks compare squeezed text, so spacing
 * differences do not matter.
 */
#include "pdftext.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QRegularExpression>

namespace qel::test {

namespace {
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // A program that cannot start also lands here, as does one still running after 60 seconds.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString()
                      << " failed: " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}
} // namespace

QString pdfText(const QString& path) {
    // The final "-" sends the text to standard output, where run() collects it.
    return run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
}

QStringList pdfLines(const QString& path) {
    QStringList lines;
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (QString line : pdfText(path).split(QLatin1Char('\n'))) {
        // \s also matches the form feed at page breaks, so it never sticks to a line.
        line = line.replace(spaces, QStringLiteral(" ")).trimmed();
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

QString pdfFonts(const QString& path) {
    return run(QStringLiteral("pdffonts"), {path});
}

int pdfPageCount(const QString& path) {
    const QString info = run(QStringLiteral("pdfinfo"), {path});
    static const QRegularExpression pages(QStringLiteral("Pages:\\s+(\\d+)"));
    const auto m = pages.match(info);
    // -1 means that no page count was found, including when run() failed.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString squeezedLine(QString text) {
    text.remove(QLatin1Char(' ')).remove(QChar(0x3000));
    // Wave dash and fullwidth tilde look alike, so both compare as U+FF5E.
    return text.replace(QChar(0x301C), QChar(0xFF5E));
}

int lineWith(const QStringList& lines, const QString& text, int from, LineMatch match) {
    const QString wanted = squeezedLine(text);
    for (int i = from; i < lines.size(); ++i) {
        const QString line = squeezedLine(lines[i]);
        if (match == LineMatch::Whole ? line == wanted : line.contains(wanted))
            return i;
    }
    return -1;
}

void expectLinesInOrder(const QStringList& lines, const QStringList& expected, LineMatch match,
                        const QString& label) {
    const std::string all = lines.join(QLatin1Char('\n')).toStdString();
    int at = 0;
    for (const QString& text : expected) {
        const int found = lineWith(lines, text, at, match);
        EXPECT_GE(found, 0) << label.toStdString() << (label.isEmpty() ? "" : ": ")
                            << text.toStdString() << " after line " << at << "\n"
                            << all;
        if (found >= 0)
            at = found + 1;
    }
}

} // namespace qel::test
