#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace qel {

// An INI file as the system's local files use it: sections and keys are found
// without regard to case, values are UTF-8, and a rewrite keeps every line it does
// not change (comments, other sections, the original spelling of names). Changes
// stay in memory until save(), which replaces the file atomically so a crash never
// leaves it half written.
class IniFile {
public:
    explicit IniFile(QString path);

    // Settings files are a few kilobytes; one far larger is no settings file and is
    // not read into memory.
    static constexpr qint64 kMaxSize = 1024 * 1024;

    const QString& path() const { return m_path; }
    bool exists() const; // the file (or something else under its name) was there when loaded
    bool reload();       // false when the file exists but cannot be read
    // False when it exists but could not be read (a folder, too large, no
    // permission); readError() says why. save() then refuses: writing would
    // replace content that was never read.
    bool readable() const { return m_readError.isEmpty(); }
    const QString& readError() const { return m_readError; }

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;
    bool valueExists(const QString& section, const QString& key) const;
    bool sectionExists(const QString& section) const;
    QStringList sectionKeys(const QString& section) const;
    QStringList sections() const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    void deleteKey(const QString& section, const QString& key);
    void eraseSection(const QString& section);

    bool save(QString* error = nullptr) const;

private:
    struct Line {
        QString text;    // the line as written, for lines we keep verbatim
        QString section; // section header name, or the key of a key line
        QString value;
        enum Kind { Other, Section, Key } kind = Other;
    };
    int findSection(const QString& section) const;          // index of header line or -1
    int findKey(int sectionLine, const QString& key) const; // index of key line or -1
    int sectionEnd(int sectionLine) const;                  // index after the section's last line

    QString m_path;
    bool m_exists = false;
    QString m_readError;
    std::vector<Line> m_lines;
};

} // namespace qel
