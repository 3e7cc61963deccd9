#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace notifications {

// The app's own desktop entry id, "org.velmor.Velmor" unless the
// application names another.
QString applicationDesktopId();

// The [Desktop Entry] group of a desktop entry file (the freedesktop.org
// desktop entry format): keys in file order, values unescaped. Other
// groups and comments are not kept.
class DesktopEntry {
public:
    static DesktopEntry parse(const QString& text);
    QString toText() const;

    std::optional<QString> value(const QString& key) const;
    // Replaces the key's value in place, or appends the key.
    void setValue(const QString& key, const QString& value);
    void remove(const QString& key);
    const std::vector<std::pair<QString, QString>>& entries() const { return entries_; }

    // A value of type string as the file holds it: \s, \n, \t, \r and \\.
    static QString escapeString(const QString& value);
    static QString unescapeString(const QString& value);
    // One argument of an Exec key, before string escaping: quoted when it
    // holds a reserved character, with ", `, $ and \ escaped inside the
    // quotes; % doubled.
    static QString quoteExecArgument(const QString& argument);
    // A whole Exec command line from the program and its arguments.
    static QString execLine(const QStringList& command);
    // The program and arguments an Exec value names (field codes dropped).
    static QStringList splitExec(const QString& exec);

private:
    std::vector<std::pair<QString, QString>> entries_;
};

} // namespace notifications
