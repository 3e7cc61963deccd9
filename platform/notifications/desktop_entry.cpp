/*
 * Reads and writes the main group of a desktop entry and converts command lines to and from its
 * Exec form. Two layers of escaping are kept apart: parse and toText apply the string escapes to
 * each value, while execLine and splitExec deal with the quoting inside a command. Entries hold
 * unescaped values, so execLine's result belongs in setValue as it is, and toText adds the outer
 * layer.
 */
#include "desktop_entry.h"

#include <QGuiApplication>

#include <algorithm>

namespace notifications {

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");

bool isReserved(QChar c)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

} // namespace

QString applicationDesktopId()
{
    const QString named = QGuiApplication::desktopFileName();
    return named.isEmpty() ? QStringLiteral("org.velmor.Velmor") : named;
}

DesktopEntry DesktopEntry::parse(const QString& text)
{
    DesktopEntry entry;
    bool inGroup = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            // Another header, such as "[Desktop Action new]", switches collection off until the
            // main group's header comes again.
            inGroup = line == kGroup;
            continue;
        }
        // Only the first "=" splits: "Exec=app --x=1" gives the value "app --x=1". A line without
        // one, or with nothing before it, is skipped.
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inGroup || equals <= 0) {
            continue;
        }
        // Trimming comes before unescaping, so a leading blank written as \s survives. A repeated
        // key keeps its first position and takes the last value.
        entry.setValue(line.left(equals).trimmed(), unescapeString(line.mid(equals + 1).trimmed()));
    }
    return entry;
}

QString DesktopEntry::toText() const
{
    QString text = kGroup + QLatin1Char('\n');
    for (const auto& [key, value] : entries_) {
        text += key + QLatin1Char('=') + escapeString(value) + QLatin1Char('\n');
    }
    return text;
}

std::optional<QString> DesktopEntry::value(const QString& key) const
{
    for (const auto& [name, value] : entries_) {
        if (name == key) {
            return value;
        }
    }
    return std::nullopt;
}

void DesktopEntry::setValue(const QString& key, const QString& value)
{
    // Replacing in place keeps each key at most once, which lets value stop at the first match.
    for (auto& entry : entries_) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    entries_.emplace_back(key, value);
}

void DesktopEntry::remove(const QString& key)
{
    std::erase_if(entries_, [&key](const auto& entry) { return entry.first == key; });
}

QString DesktopEntry::escapeString(const QString& value)
{
    QString escaped;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\\')) {
            escaped += QStringLiteral("\\\\");
        } else if (c == QLatin1Char('\n')) {
            escaped += QStringLiteral("\\n");
        } else if (c == QLatin1Char('\t')) {
            escaped += QStringLiteral("\\t");
        } else if (c == QLatin1Char('\r')) {
            escaped += QStringLiteral("\\r");
        } else if (c == QLatin1Char(' ') && i == 0) {
            // A leading blank would be taken for the space around "=".
            escaped += QStringLiteral("\\s");
        } else {
            escaped += c;
        }
    }
    return escaped;
}

QString DesktopEntry::unescapeString(const QString& value)
{
    QString plain;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and is kept.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            plain += c;
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': plain += QLatin1Char(' '); break;
        case 'n': plain += QLatin1Char('\n'); break;
        case 't': plain += QLatin1Char('\t'); break;
        case 'r': plain += QLatin1Char('\r'); break;
        // Covers the doubled backslash, and drops the backslash of an unknown escape: \; becomes
        // ;.
        default: plain += next; break;
        }
    }
    return plain;
}

QString DesktopEntry::quoteExecArgument(const QString& argument)
{
    QString quoted = argument;
    // Doubled even without quotes, since % starts a field code: 100% becomes 100%%.
    quoted.replace(QLatin1Char('%'), QStringLiteral("%%"));
    // The empty argument needs quotes too, or it would vanish between two blanks.
    if (!argument.isEmpty() && std::none_of(argument.begin(), argument.end(), isReserved)) {
        return quoted;
    }
    // For $HOME this gives "\$HOME" with its quotes; toText then writes "\\$HOME".
    QString inner;
    for (const QChar c : quoted) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            inner += QLatin1Char('\\');
        }
        inner += c;
    }
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString DesktopEntry::execLine(const QStringList& command)
{
    QStringList quoted;
    for (const QString& argument : command) {
        quoted << quoteExecArgument(argument);
    }
    return quoted.join(QLatin1Char(' '));
}

QStringList DesktopEntry::splitExec(const QString& exec)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    // Tells an empty argument from no argument at all. In app "" %U the quotes set it, so the
    // result is app and an empty string; %U leaves it unset and adds nothing. Runs of blanks add
    // nothing either.
    bool pending = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (inQuotes) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec.at(++i);
            } else if (c == QLatin1Char('%') && i + 1 < exec.size() && exec.at(i + 1) == QLatin1Char('%')) {
                current += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                inQuotes = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            inQuotes = true;
            pending = true;
        } else if (c == QLatin1Char(' ')) {
            if (pending) {
                arguments << current;
            }
            current.clear();
            pending = false;
        } else if (c == QLatin1Char('%') && i + 1 < exec.size()) {
            // Skips the code letter along with the %, so --file=%f gives --file=. A % at the very
            // end is kept as text.
            const QChar code = exec.at(++i);
            if (code == QLatin1Char('%')) {
                current += code;
                pending = true;
            }
        } else {
            current += c;
            pending = true;
        }
    }
    if (pending) {
        arguments << current;
    }
    return arguments;
}

} // namespace notifications
