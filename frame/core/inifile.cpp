/*
 * Loads a whole settings file into an ordered list of lines, each tagged as section header, key or
 * other, and answers lookups by scanning that list. The list is flat: a key belongs to the nearest
 * header above it, so readers go through findSection(), then findKey(), which stops at
 * sectionEnd(). Writers edit the same list and must set a line's text along with its parsed
 * fields, because save() puts out only the text. Line indexes hold only until the next insert or
 * erase. A failed load leaves the list empty and a reason in m_readError, which save() checks.
 */
#include "inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace qel {

namespace {
bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
} // namespace

IniFile::IniFile(QString path) : m_path(std::move(path)) {
    reload();
}

bool IniFile::exists() const {
    return m_exists;
}

// Starts from nothing, so edits not yet saved are dropped. A missing file counts as success with
// no lines: reads give defaults and save() can create it.
bool IniFile::reload() {
    m_lines.clear();
    m_readError.clear();
    const QFileInfo info(m_path);
    m_exists = info.exists();
    if (!m_exists)
        return true;
    QFile file(m_path);
    if (info.isDir())
        m_readError = QStringLiteral("%1 是文件夹，不是配置文件").arg(m_path);
    else if (info.size() > kMaxSize)
        m_readError =
            QStringLiteral("%1 过大 (%2 字节)，不是配置文件").arg(m_path).arg(info.size());
    else if (!file.open(QIODevice::ReadOnly))
        m_readError = QStringLiteral("无法读取 %1: %2").arg(m_path, file.errorString());
    if (!m_readError.isEmpty())
        return false;
    // One byte more than the limit is asked for, so a file that grew after the size check shows up
    // as too large instead of being cut short.
    const QByteArray bytes = file.read(kMaxSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxSize) {
        m_readError = QStringLiteral("无法读取 %1: %2").arg(m_path, file.errorString());
        return false;
    }
    QString content = QString::fromUtf8(bytes);
    // A byte order mark left in front would keep a first line such as [Node] from being seen as a
    // header. save() does not write it back.
    if (content.startsWith(QChar(0xFEFF)))
        content.remove(0, 1);
    const QStringList rows = content.split(QLatin1Char('\n'));
    for (int i = 0; i < rows.size(); ++i) {
        QString row = rows[i];
        if (row.endsWith(QLatin1Char('\r')))
            row.chop(1);
        // A text of two lines, a and b, splits into a, b and an empty row; keeping that row would
        // add a blank line at every save.
        if (i == rows.size() - 1 && row.isEmpty())
            break; // the final newline
        Line line;
        line.text = row;
        const QString t = row.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            line.kind = Line::Section;
            line.section = t.mid(1, t.size() - 2).trimmed();
        } else if (!t.isEmpty() && !t.startsWith(QLatin1Char(';')) &&
                   !t.startsWith(QLatin1Char('#')) && t.contains(QLatin1Char('='))) {
            // The first '=' divides, so "Key=a=b" has the value "a=b".
            const int eq = row.indexOf(QLatin1Char('='));
            line.kind = Line::Key;
            line.section = row.left(eq).trimmed();
            line.value = row.mid(eq + 1).trimmed();
        }
        m_lines.push_back(std::move(line));
    }
    return true;
}

// First match wins: keys under a repeated header further down are not found.
int IniFile::findSection(const QString& section) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].kind == Line::Section && sameName(m_lines[i].section, section))
            return int(i);
    return -1;
}

int IniFile::sectionEnd(int sectionLine) const {
    int i = sectionLine + 1;
    while (i < int(m_lines.size()) && m_lines[i].kind != Line::Section)
        ++i;
    return i;
}

int IniFile::findKey(int sectionLine, const QString& key) const {
    if (sectionLine < 0)
        return -1;
    const int end = sectionEnd(sectionLine);
    for (int i = sectionLine + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Key && sameName(m_lines[i].section, key))
            return i;
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const {
    // A key that is present but empty gives the empty text, not the default.
    const int k = findKey(findSection(section), key);
    return k < 0 ? defaultValue : m_lines[k].value;
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    // A missing key reads as empty text, which toInt refuses like any non-number or out-of-range
    // value, so all of these end in the default.
    const int v = readString(section, key).toInt(&ok);
    return ok ? v : defaultValue;
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    const QString v = readString(section, key).trimmed();
    if (v.isEmpty())
        return defaultValue;
    if (v == QLatin1String("0") || sameName(v, QStringLiteral("false")))
        return false;
    if (v == QLatin1String("1") || sameName(v, QStringLiteral("true")))
        return true;
    return defaultValue;
}

bool IniFile::valueExists(const QString& section, const QString& key) const {
    return findKey(findSection(section), key) >= 0;
}

bool IniFile::sectionExists(const QString& section) const {
    return findSection(section) >= 0;
}

QStringList IniFile::sectionKeys(const QString& section) const {
    QStringList keys;
    const int s = findSection(section);
    if (s < 0)
        return keys;
    const int end = sectionEnd(s);
    for (int i = s + 1; i < end; ++i)
        if (m_lines[i].kind == Line::Key)
            keys << m_lines[i].section;
    return keys;
}

QStringList IniFile::sections() const {
    QStringList names;
    for (const Line& line : m_lines)
        if (line.kind == Line::Section)
            names << line.section;
    return names;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // A value is one line: a newline would split it into a second, bogus key.
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    int s = findSection(section);
    if (s < 0) {
        // A blank line sets the new section off, unless the file is empty or already ends in one.
        if (!m_lines.empty() && !m_lines.back().text.trimmed().isEmpty())
            m_lines.push_back(Line{});
        Line header;
        header.kind = Line::Section;
        header.section = section;
        header.text = QLatin1Char('[') + section + QLatin1Char(']');
        m_lines.push_back(header);
        s = int(m_lines.size()) - 1;
    }
    Line line;
    line.kind = Line::Key;
    line.value = clean;
    const int k = findKey(s, key);
    if (k >= 0) {
        line.section = m_lines[k].section; // keep the spelling already in the file
        // The line is built anew, so "Server = a" becomes "Server=b" without the blanks.
        line.text = line.section + QLatin1Char('=') + clean;
        m_lines[k] = line;
        return;
    }
    line.section = key;
    line.text = key + QLatin1Char('=') + clean;
    // Insert after the section's last non-blank line.
    int at = sectionEnd(s);
    // With the header at 0, a key at 1, a blank at 2 and the next header at 3, the position goes
    // from 3 to 2 and the new key lands before the blank. It stops at s + 1, below the header.
    while (at > s + 1 && m_lines[at - 1].text.trimmed().isEmpty())
        --at;
    m_lines.insert(m_lines.begin() + at, line);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::deleteKey(const QString& section, const QString& key) {
    const int k = findKey(findSection(section), key);
    if (k >= 0)
        m_lines.erase(m_lines.begin() + k);
}

void IniFile::eraseSection(const QString& section) {
    const int s = findSection(section);
    if (s >= 0)
        m_lines.erase(m_lines.begin() + s, m_lines.begin() + sectionEnd(s));
}

bool IniFile::save(QString* error) const {
    if (!readable()) {
        if (error)
            *error = m_readError + QStringLiteral("；为免丢失其中的其他内容，不改写此文件");
        return false;
    }
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    QByteArray out;
    for (const Line& line : m_lines) {
        out += line.text.toUtf8();
        out += '\n';
    }
    // The result needs no check here: QSaveFile remembers a failed write, and commit() then
    // returns false and leaves the old file in place.
    file.write(out);
    if (!file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

} // namespace qel
