#include "pickers.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStandardPaths>

namespace pickers {

namespace {

bool useNative = qEnvironmentVariableIntValue("VELMOR_QT_FILE_DIALOG") == 0;

// A filter's name lists this many extensions before it is cut short.
constexpr qsizetype kShownExtensions = 8;

// A dialog opened without blocking (open(), not exec()), modal to the owner's
// window; deleted once answered.
QFileDialog* newDialog(const PickerOptions& options)
{
    QWidget* owner = options.Owner ? options.Owner->window() : nullptr;
    auto* dialog = new QFileDialog(owner);
    dialog->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setDirectory(startFolder(options.SuggestedStartLocation));
    dialog->setViewMode(options.ViewMode == PickerViewMode::List ? QFileDialog::List : QFileDialog::Detail);
    dialog->setOption(QFileDialog::DontUseNativeDialog, !useNative);
    dialog->setOption(QFileDialog::HideNameFilterDetails, true);
    if (!options.CommitButtonText.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, options.CommitButtonText);
    }
    return dialog;
}

// The names in the dialog's name field, in the order shown there: one name, or
// several in quotes.
QStringList namesInField(const QFileDialog& dialog)
{
    const auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString text = edit ? edit->text().trimmed() : QString();
    QStringList names;
    if (!text.contains(QLatin1Char('"'))) {
        if (!text.isEmpty()) {
            names << text;
        }
        return names;
    }
    static const QRegularExpression quoted(QStringLiteral("\"([^\"]+)\""));
    for (auto it = quoted.globalMatch(text); it.hasNext();) {
        names << it.next().captured(1);
    }
    return names;
}

// The chosen files in the order the name field shows them (the order typed, or
// the order clicked), when it names exactly the chosen ones; the selection's
// own order otherwise.
QStringList inFieldOrder(const QFileDialog& dialog, const QStringList& chosen)
{
    const QDir folder = dialog.directory();
    QStringList ordered;
    for (const QString& name : namesInField(dialog)) {
        ordered << QDir::cleanPath(folder.absoluteFilePath(name));
    }
    QStringList cleanChosen;
    for (const QString& path : chosen) {
        cleanChosen << QDir::cleanPath(path);
    }
    QStringList a = ordered, b = cleanChosen;
    a.sort();
    b.sort();
    return a == b ? ordered : chosen;
}

// Waits for the answer; the chosen paths, none when cancelled.
QCoro::Task<QStringList> ask(QFileDialog* dialog)
{
    QPointer<QFileDialog> guard(dialog);
    dialog->open();
    const auto result = co_await qCoro(dialog, &QDialog::finished);
    if (!guard) {
        co_return QStringList{};
    }
    const QStringList chosen = result == QDialog::Accepted ? inFieldOrder(*dialog, dialog->selectedFiles()) : QStringList{};
    dialog->deleteLater();
    co_return chosen;
}

} // namespace

void setUseNativeDialogs(bool use)
{
    useNative = use;
}

QString startFolder(PickerLocationId location)
{
    const QString path = QStandardPaths::writableLocation(
        location == PickerLocationId::Desktop ? QStandardPaths::DesktopLocation : QStandardPaths::DownloadLocation);
    return QFileInfo(path).isDir() ? path : QDir::homePath();
}

QString caseInsensitivePattern(const QString& filter)
{
    if (filter == QLatin1String("*")) {
        return filter;
    }
    QString pattern = QStringLiteral("*");
    for (const QChar c : filter) {
        if (c.toLower() != c.toUpper()) {
            pattern += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        } else {
            pattern += c;
        }
    }
    return pattern;
}

QCoro::Task<std::vector<std::shared_ptr<storage::StorageFile>>> FileOpenPicker::PickMultipleFilesAsync()
{
    QFileDialog* dialog = newDialog(*this);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    QStringList patterns;
    for (const QString& filter : FileTypeFilter) {
        if (filter == QLatin1String("*")) {
            patterns.clear();
            break;
        }
        patterns << caseInsensitivePattern(filter);
    }
    if (!patterns.isEmpty()) {
        // The dialog shows the filter's name, not its case-blind patterns.
        QStringList shown;
        for (const QString& filter : FileTypeFilter.mid(0, kShownExtensions)) {
            shown << QLatin1Char('*') + filter;
        }
        if (FileTypeFilter.size() > kShownExtensions) {
            shown << QStringLiteral("…");
        }
        dialog->setNameFilter(QStringLiteral("%1 (%2)").arg(shown.join(QLatin1Char(' ')), patterns.join(QLatin1Char(' '))));
    }
    std::vector<std::shared_ptr<storage::StorageFile>> files;
    for (const QString& path : co_await ask(dialog)) {
        files.push_back(storage::StorageFile::fromPath(path));
    }
    co_return files;
}

QCoro::Task<std::shared_ptr<storage::StorageFolder>> FolderPicker::PickSingleFolderAsync()
{
    QFileDialog* dialog = newDialog(*this);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    const QStringList chosen = co_await ask(dialog);
    if (chosen.isEmpty()) {
        co_return std::shared_ptr<storage::StorageFolder>{};
    }
    co_return storage::StorageFolder::fromPath(chosen.first());
}

} // namespace pickers
