/*
 * Builds the SSH part of a destination editor on top of a DestinationEditorModel: fields for
 * server, user, port, remote folder, identity file and passphrase, plus the Save Key, Test
 * Connection and Create Folder buttons. Each text field writes into the model's state on every
 * change through bindText. The port goes through portEdited, so only text that parses as a number
 * reaches the state. refresh() copies the state back into the widgets and sets the buttons from
 * the passphrase and test flags. Nothing here ties refresh() to model changes, so after the
 * constructor's call it runs only when called from outside.
 */
#include "ui/editors/DestinationSshBlock.h"

#include "ui/editors/DestinationFieldColumn.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/TextField.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/editors/DestinationEditorModel.h"
#include "ui/models/editors/DestinationEditorTexts.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace mv {

namespace {

// Binds a text field to one text of the state: every keystroke is an edit.
void bindText(TextField* field, DestinationEditorModel& model, QString DestinationEditorState::*member)
{
    // The field is the connection's context, so the connection ends when the field is destroyed;
    // the lambda holds the model by reference, so the model must outlive the field.
    QObject::connect(field, &TextField::textChanged, field, [&model, member](const QString& text) {
        // `member` points at one QString of the state, for example &DestinationEditorState::host,
        // so this one helper serves all five text fields.
        model.edit([&](DestinationEditorState& state) { state.*member = text; });
    });
}

} // namespace

DestinationSshBlock::DestinationSshBlock(
    DestinationEditorModel& model, std::function<void()> chooseIdentity, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    // The starting texts come from the state as it is now; later state changes reach the fields
    // only through refresh().
    const DestinationEditorState& state = model.state();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* server = new QHBoxLayout;
    server->setSpacing(8);
    auto* host = DestinationFieldColumn::labeledField(
        QStringLiteral("Server"), state.host, QStringLiteral("nas.local or 192.168.1.20"), this);
    auto* user = DestinationFieldColumn::labeledField(
        QStringLiteral("User"), state.user, QStringLiteral("backup"), this);
    // The port field is built directly rather than through labeledField so it can get a narrow
    // fixed width; "22" is its placeholder, and its text is the stored port formatted by portText.
    m_port = new TextField(QStringLiteral("22"), DestinationEditorTexts::portText(state.port), std::nullopt);
    m_port->setFixedWidth(scaledLength(70));
    server->addWidget(host, 1);
    server->addWidget(user, 1);
    server->addWidget(new DestinationFieldColumn(QStringLiteral("Port"), m_port, this));
    column->addLayout(server);
    // The inner fields are kept so that the bindings and refresh() can reach them without going
    // through the labeled columns.
    m_host = host->textField();
    m_user = user->textField();

    auto* path = DestinationFieldColumn::labeledField(
        QStringLiteral("Remote folder"), state.path, QStringLiteral("/backups/documents"), this);
    m_path = path->textField();
    column->addWidget(path);

    auto* key = new QHBoxLayout;
    key->setSpacing(8);
    auto* identity = DestinationFieldColumn::labeledField(
        QStringLiteral("Identity file"), state.identityFile, QStringLiteral("~/.ssh/id_ed25519"), this);
    m_identity = identity->textField();
    // The chooser comes from the caller and is only handed to the button; a chosen file appears in
    // the field only once the state holds it and refresh() runs.
    m_chooseIdentity = new MVButton(QStringLiteral("Choose\u2026"), std::nullopt, MVButtonKind::secondary,
        true, false, std::move(chooseIdentity), this);
    key->addWidget(identity, 1);
    key->addWidget(m_chooseIdentity, 0, Qt::AlignBottom);
    column->addLayout(key);

    auto* secret = new QHBoxLayout;
    secret->setSpacing(8);
    // The passphrase field starts empty rather than from the state; the refresh() at the end of
    // the constructor fills it. Password echo mode hides what is typed.
    m_passphrase = new TextField(QStringLiteral("Stored in keyring"), QString(), std::nullopt);
    m_passphrase->lineEdit()->setEchoMode(QLineEdit::Password);
    // refresh() enables Save Key only while the passphrase is not empty.
    m_saveKey = new MVButton(
        QStringLiteral("Save Key"), std::nullopt, MVButtonKind::secondary, false, false,
        [this] { m_model.saveKey(); }, this);
    secret->addWidget(
        new DestinationFieldColumn(QStringLiteral("Passphrase (optional)"), m_passphrase, this), 1);
    secret->addWidget(m_saveKey, 0, Qt::AlignBottom);
    column->addLayout(secret);
    column->addWidget(makeTestArea());

    // Connected only after every field got its starting text, so those texts are not sent back to
    // the model as edits.
    bindText(m_host, model, &DestinationEditorState::host);
    bindText(m_user, model, &DestinationEditorState::user);
    bindText(m_path, model, &DestinationEditorState::path);
    bindText(m_identity, model, &DestinationEditorState::identityFile);
    bindText(m_passphrase, model, &DestinationEditorState::passphrase);
    // The port has its own slot instead of bindText because its text must first be parsed into a
    // number.
    connect(m_port, &TextField::textChanged, this, &DestinationSshBlock::portEdited);
    // Once the field is left it shows the number it holds.
    connect(m_port->lineEdit(), &QLineEdit::editingFinished, this,
        [this] { showFieldText(*m_port, DestinationEditorTexts::portText(m_model.state().port)); });
    // Sets the passphrase, the port and the buttons from the state before the block is first
    // shown.
    refresh();
}

// The buttons. What a test found is told once, in the sheet's footer, with its symbol.
QWidget* DestinationSshBlock::makeTestArea()
{
    // The two buttons live on a widget of their own so that the column takes them as a single
    // item.
    auto* test = new QWidget(this);
    auto* buttons = new QHBoxLayout(test);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    m_test = new MVButton(
        QStringLiteral("Test Connection"), std::nullopt, MVButtonKind::secondary, true, false,
        [this] { m_model.testConnection(); }, test);
    m_createFolder = new MVButton(
        QStringLiteral("Create Folder"), std::nullopt, MVButtonKind::secondary, true, false,
        [this] { m_model.createRemoteFolder(); }, test);
    buttons->addWidget(m_test);
    buttons->addWidget(m_createFolder);
    buttons->addStretch(1);
    return test;
}

// The field takes any whole number, also one typed with the locale's grouping; text that is not one leaves
// the port as it was. The range is checked when saving.
void DestinationSshBlock::portEdited(const QString& text)
{
    bool parsed = false;
    // With an English default locale, "2,222" gives 2222 and "-1" gives -1, which is stored
    // because the range is checked later. Text such as "abc", "22x" or an empty field fails to
    // parse, and the state keeps its previous port.
    const qint64 port = QLocale().toLongLong(text, &parsed);
    if (parsed)
        m_model.edit([port](DestinationEditorState& state) { state.port = port; });
}

void DestinationSshBlock::refresh()
{
    // Pushes the state into the widgets; the caller decides when this happens.
    const DestinationEditorState& state = m_model.state();
    showFieldText(*m_host, state.host);
    showFieldText(*m_user, state.user);
    showFieldText(*m_path, state.path);
    showFieldText(*m_identity, state.identityFile);
    showFieldText(*m_passphrase, state.passphrase);
    bool portParsed = false;
    // The port text is rewritten only when it does not read as the stored number. "0022" with port
    // 22 parses as 22 and is left as typed; "abc" with port 22 fails to parse and becomes
    // portText(22).
    if (QLocale().toLongLong(m_port->text(), &portParsed) != state.port || !portParsed) {
        // While the port field has focus it is left alone, so typing is not overwritten;
        // editingFinished puts the stored number back once the field is left.
        if (!m_port->lineEdit()->hasFocus())
            showFieldText(*m_port, DestinationEditorTexts::portText(state.port));
    }
    m_saveKey->setEnabled(!state.passphrase.isEmpty());

    // During a test the button reads "Testing…" and shows as busy.
    m_test->setTitle(state.testing ? QStringLiteral("Testing\u2026") : QStringLiteral("Test Connection"));
    m_test->setBusy(state.testing);
    // Create Folder is shown only when the test outcome compares equal to false and no folder has
    // been created yet.
    m_createFolder->setVisible(state.testSucceeded == false && !state.createdFolder);
}

} // namespace mv
