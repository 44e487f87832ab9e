#include "ui/kit/Prompts.h"

#include "platform/FileManager.h"
#include "platform/UrlOpener.h"
#include "platform/WhenFinished.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include <memory>
#include <utility>

namespace mv {

DesktopPrompts::DesktopPrompts(
    FileManager& fileManager, UrlOpener& urlOpener, QFileDialog::Options dialogOptions, VolumeLane& lane)
    : m_fileManager(fileManager)
    , m_urlOpener(urlOpener)
    , m_dialogOptions(dialogOptions)
    , m_lane(lane)
{
}

namespace {

void openSavePanel(QWidget* parent, const SavePanelRequest& request, QFileDialog::Options options,
    const QString& folder, std::function<void(const QString& path)> chosen)
{
    auto* dialog = new QFileDialog(parent, request.title, folder, request.nameFilter);
    dialog->setOptions(options);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(request.defaultSuffix);
    dialog->selectFile(QDir(folder).filePath(request.suggestedName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
            if (!path.isEmpty())
                chosen(path);
        });
    dialog->open();
}

} // namespace

void DesktopPrompts::askSavePath(
    QWidget* parent, const SavePanelRequest& request, std::function<void(const QString& path)> chosen)
{
    // The panel opens in the desktop's documents folder, which names a place that need not exist; the home
    // folder always does. Documents is often a share, which may stop answering: it is looked at through the
    // lane, and once the lane judges its share silent the panel opens at home instead.
    auto opened = std::make_shared<bool>(false);
    const auto open = [opened, parent = QPointer(parent), overWindow = parent != nullptr, request,
                          options = m_dialogOptions, chosen = std::move(chosen)](const QString& folder) {
        // Once, in the first folder known; not over a window that has gone meanwhile.
        if (std::exchange(*opened, true) || (overWindow && !parent))
            return;
        openSavePanel(parent, request, options, folder, chosen);
    };
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) {
        open(QDir::homePath());
        return;
    }
    QFuture<VolumeAnswer<bool>> looking
        = m_lane.run({ documents }, [documents] { return QFileInfo(documents).isDir(); });
    // Asked after the look, which it then waits on; told at once when the share is known silent.
    std::shared_ptr<VolumeLane::Question> asked
        = m_lane.ask({ documents }, [open](const QStringList& silent) {
              if (!silent.isEmpty())
                  open(QDir::homePath());
          });
    whenFinished(looking, qApp,
        [open, documents, asked = std::move(asked)](const QFuture<VolumeAnswer<bool>>& looked) {
            const VolumeAnswer<bool> isFolder = looked.result();
            open(isFolder.value_or(false) ? documents : QDir::homePath());
        });
}

void DesktopPrompts::askOpenPath(
    QWidget* parent, const OpenPanelRequest& request, std::function<void(const QString& path)> chosen)
{
    const bool folder = request.choose == OpenPanelRequest::Choose::folder;
    const QString start = request.startFolder.isEmpty() ? QDir::homePath() : request.startFolder;
    auto* dialog = new QFileDialog(parent, request.title, start, folder ? QString() : request.nameFilter);
    dialog->setOptions(m_dialogOptions | (folder ? QFileDialog::ShowDirsOnly : QFileDialog::Options()));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (!request.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, request.prompt);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(
        dialog, &QFileDialog::fileSelected, dialog, [chosen = std::move(chosen)](const QString& path) {
            if (!path.isEmpty())
                chosen(path);
        });
    dialog->open();
}

void DesktopPrompts::copyText(const QString& text)
{
    QApplication::clipboard()->setText(text);
}

void DesktopPrompts::reveal(const QString& path)
{
    m_fileManager.reveal(path);
}

bool DesktopPrompts::openUrl(const QUrl& url)
{
    return m_urlOpener.open(url);
}

} // namespace mv
