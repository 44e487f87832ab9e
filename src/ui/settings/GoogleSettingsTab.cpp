/*
 * Builds the Google account page. The client row holds an import button and a menu for removing
 * the client. The account row shows, depending on the account's state, a waiting line with Cancel,
 * a Connected chip with Sign Out, or Sign In. An explanation, an error line and a read-only
 * sign-in address field follow. refresh derives every text and visibility from GoogleAccount and
 * runs on configuration and account changes. Importing asks for a file, then imports it in a
 * coroutine that reports the outcome as a banner.
 */
#include "ui/settings/GoogleSettingsTab.h"

#include "model/ConfigurationStore.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/ProgressBarView.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/SettingsRow.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TagChip.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/settings/SettingsTexts.h"
#include "ui/models/shared/GoogleAccount.h"
#include "ui/models/shared/ProgramRequests.h"
#include "ui/models/shared/StoredErrorText.h"
#include "ui/models/shared/ViewContext.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace mv {

namespace {

// A row of widgets spaced 6 apart, for a row's accessory.
QWidget* inLine(const QList<QWidget*>& widgets, QWidget* parent)
{
    // Each widget is reparented into the holder, so widgets made without a parent end up owned by
    // it. A holder can itself be one of the widgets, as the account row's nested Connected and
    // Sign Out pair is.
    auto* holder = new QWidget(parent);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    for (QWidget* widget : widgets) {
        widget->setParent(holder);
        line->addWidget(widget, 0, Qt::AlignVCenter);
    }
    return holder;
}

} // namespace

GoogleSettingsTab::GoogleSettingsTab(ViewContext& context, Prompts& prompts, QWidget* parent)
    : SettingsTabPage(SettingsTexts::tabs().at(3), parent)
    , m_context(context)
    , m_prompts(prompts)
    , m_removeClient(QStringLiteral("Remove Client"))
{
    // The object name lets the action be found by name.
    m_removeClient.setObjectName(QStringLiteral("removeGoogleClient"));
    m_menu.addAction(&m_removeClient);
    connect(&m_removeClient, &QAction::triggered, this, [this] { m_context.google.removeClient(); });

    m_import = new MVButton(QStringLiteral("Import Client JSON…"), std::nullopt, MVButtonKind::secondary,
        true, false, [this] { importGoogleClient(); });
    // The menu opens at the button's lower-left corner, which is mapped to global coordinates
    // because popup takes screen positions.
    m_more
        = new IconButton(QStringLiteral("ellipsis"), QStringLiteral("More"), false, Palette::labelSecondary,
            20, [this] { m_menu.popup(m_more->mapToGlobal(QPoint(0, m_more->height()))); });
    m_clientRow = addRow(QStringLiteral("OAuth client"), QString(), inLine({ m_import, m_more }, this));

    auto* spinner = new ProgressBarView(std::nullopt, Palette::accent, 4);
    spinner->setFixedWidth(40);
    m_cancelSignIn = new MVButton(QStringLiteral("Cancel"), std::nullopt, MVButtonKind::secondary, true,
        false, [this] { m_context.google.cancelSignIn(); });
    m_waiting = inLine(
        { spinner, new TextLabel(QStringLiteral("Waiting for Google…"), kitFont(13), Palette::labelSecondary),
            m_cancelSignIn },
        this);
    // The chip is made without a parent. The inLine call below puts it in an unnamed holder with
    // Sign Out, and refresh shows or hides that holder through the chip's parentWidget().
    m_connected
        = new TagChip(QStringLiteral("Connected"), QStringLiteral("checkmark.circle.fill"), Palette::success);
    m_signOut = new MVButton(QStringLiteral("Sign Out"), std::nullopt, MVButtonKind::secondary, true, false,
        [this] { m_context.google.signOut(); });
    m_signIn = new MVButton(QStringLiteral("Sign In with Google"), std::nullopt, MVButtonKind::primary, true,
        false, [this] { m_context.google.signIn(); });
    // The three groups in the accessory are shown or hidden separately by refresh.
    m_accountRow = addRow(QStringLiteral("Account"), QString(),
        inLine({ m_waiting, inLine({ m_connected, m_signOut }, nullptr), m_signIn }, this));

    m_explanation = new QWidget(this);
    auto* lines = new QVBoxLayout(m_explanation);
    lines->setContentsMargins(12, 10, 12, 10);
    lines->setSpacing(4);
    auto* reads
        = new TextLabel(QStringLiteral("Marrowvale reads ~/Documents/Marrowvale/google-oauth-client.json at "
                                       "launch. You can also import a Desktop OAuth client JSON from "
                                       "Google Cloud here."),
            kitFont(13), Palette::labelSecondary, m_explanation);
    reads->setWordWrap(true);
    auto* stored = new TextLabel(
        QStringLiteral("The JSON is stored in the keyring. Nothing is uploaded until you add a destination."),
        kitFont(12), Palette::labelTertiary, m_explanation);
    stored->setWordWrap(true);
    lines->addWidget(reads);
    lines->addWidget(stored);
    addToGroup(m_explanation);

    // The error line is an icon aligned to the top beside a wrapping text, so a long message grows
    // downward from the icon.
    m_error = new QWidget(this);
    auto* errorLine = new QHBoxLayout(m_error);
    errorLine->setContentsMargins(12, 8, 12, 8);
    errorLine->setSpacing(6);
    errorLine->addWidget(new SymbolImage(QStringLiteral("exclamationmark.triangle.fill"), 12,
                             SymbolWeight::regular, Palette::danger, m_error),
        0, Qt::AlignTop);
    m_errorText = new TextLabel(QString(), kitFont(12), Palette::danger, m_error);
    m_errorText->setWordWrap(true);
    errorLine->addWidget(m_errorText, 1);
    addToGroup(m_error);

    // Google's page is a long address without spaces: a read-only field keeps it on one line, selectable.
    m_addressLine = new QWidget(this);
    auto* addressLine = new QHBoxLayout(m_addressLine);
    addressLine->setContentsMargins(12, 0, 12, 8);
    // The field is made read-only below, so the address can be selected and copied but not edited.
    m_address = new TextField(QString(), QString(), std::nullopt, m_addressLine);
    m_address->lineEdit()->setReadOnly(true);
    m_address->lineEdit()->setFont(kitFont(12));
    addressLine->addWidget(m_address);
    addToGroup(m_addressLine);

    // Both signals can change what the page shows: the configuration holds the client, and the
    // account reports sign-in progress.
    connect(&context.configuration, &ConfigurationStore::changed, this, &GoogleSettingsTab::refresh);
    connect(&context.google, &GoogleAccount::changed, this, &GoogleSettingsTab::refresh);
    refresh();
}

void GoogleSettingsTab::refresh()
{
    const GoogleAccount& google = m_context.google;
    // Without a client, the page hides the More menu and the account row and shows the explanation
    // instead. With a client, it does the reverse.
    const bool configured = google.isConfigured();
    m_clientRow->detailLabel()->setText(SettingsTexts::googleClientDetail(configured, google.clientID()));
    m_more->setVisible(configured);
    m_accountRow->setVisible(configured);
    m_explanation->setVisible(!configured);

    const std::optional<QString>& account = google.account();
    m_accountRow->detailLabel()->setText(account.value_or(QStringLiteral("Not signed in")));
    const bool connecting = google.isConnecting();
    const bool connected = google.isConnected();
    m_waiting->setVisible(connecting);
    // This hides or shows the holder of Connected and Sign Out, so both follow the connected state
    // together.
    m_connected->parentWidget()->setVisible(connected);
    // Sign In shows only when the account is neither connecting nor connected.
    m_signIn->setVisible(!connecting && !connected);

    // The error line is hidden whenever StoredErrorText::shown yields no text for the last error.
    const std::optional<QString> error = StoredErrorText::shown(google.lastError());
    m_error->setVisible(error.has_value());
    m_errorText->setText(error.value_or(QString()));
    // With no sign-in address, the string stays empty, and the address line is hidden below.
    const QString address
        = google.signInAddress() ? QString::fromLatin1(google.signInAddress()->toEncoded()) : QString();
    m_addressLine->setVisible(!address.isEmpty());
    // The text is set only when it changes, so a refresh for some other reason keeps the user's
    // selection in the field. Moving the cursor to 0 shows the start of the long address.
    if (m_address->text() != address) {
        m_address->setText(address);
        m_address->lineEdit()->setCursorPosition(0);
    }
}

void GoogleSettingsTab::importGoogleClient()
{
    OpenPanelRequest request;
    request.choose = OpenPanelRequest::Choose::file;
    request.title = QStringLiteral("Choose the OAuth client JSON downloaded from Google Cloud.");
    request.prompt = QStringLiteral("Import");
    request.nameFilter = QStringLiteral("JSON (*.json)");
    // The QPointer becomes null if the page is destroyed before the user picks a file, and then
    // nothing is imported.
    m_prompts.askOpenPath(window(), request, [self = QPointer(this)](const QString& path) {
        if (self)
            QCoro::Task<> started = self->importFile(path);
    });
}

// The path is taken by value so that the coroutine frame keeps its own copy while it is suspended.
QCoro::Task<> GoogleSettingsTab::importFile(QString path)
{
    // The application state outlives the page; the outcome is told even when the page has gone.
    ViewContext& context = m_context;
    auto importing = context.google.importClient(path);
    const QString outcome = co_await importing;
    context.requests.setBanner(outcome);
}

} // namespace mv
