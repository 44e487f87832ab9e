/*
 * Builds the panel's top row and keeps its headline and spinner current. refresh runs once in the
 * constructor, then again on each change of the aggregate status and on each change of JobActions'
 * mirror check or mirror prompt. It takes the headline's text, colour and tooltip from a waiting
 * mirror confirmation when there is one, and from the aggregate status otherwise. It shows the
 * spinner only while a mirror check is in progress.
 */
#include "shell/PanelHeader.h"

#include "ui/kit/AppMark.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconButton.h"
#include "ui/kit/Motion.h"
#include "ui/kit/SmallSpinner.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/models/panel/AggregateStatusPresentation.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/StatusBoard.h"
#include "ui/models/shared/ViewContext.h"
#include "ui/wiring/Commands.h"

#include <QBoxLayout>

namespace mv {

PanelHeader::PanelHeader(ViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
    , m_spinner(new SmallSpinner(11))
    , m_headline(new ElidedLabel(QString(), kitFont(13, QFont::Medium), Palette::labelSecondary))
    , m_settings(new IconButton(QStringLiteral("gearshape"), QStringLiteral("Settings (Ctrl+,)"), false,
          std::nullopt, 24, [this] { m_context.commands.openSettings.trigger(); }))
{
    setFixedHeight(scaledLength(52));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(10);
    row->addWidget(new AppMark(30));

    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    title->addWidget(
        new TextLabel(QStringLiteral("Marrowvale"), kitFont(16, QFont::DemiBold), Palette::label));
    title->addWidget(m_spinner);
    title->addStretch();
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addLayout(title);
    texts->addWidget(m_headline);
    row->addLayout(texts, 1);
    row->addSpacing(4);

    // The 24 px settings button is centred in a fixed 26 × 26 box, so the row's layout cannot
    // stretch it.
    auto* gear = new QWidget;
    gear->setFixedSize(26, 26);
    auto* centred = new QHBoxLayout(gear);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(m_settings, 0, Qt::AlignCenter);
    row->addWidget(gear);
    connect(&m_context.status, &StatusBoard::aggregateChanged, this, &PanelHeader::refresh);
    connect(&m_context.jobs, &JobActions::mirrorCheckInProgressChanged, this, &PanelHeader::refresh);
    connect(&m_context.jobs, &JobActions::mirrorPromptChanged, this, &PanelHeader::refresh);
    refresh();
}

void PanelHeader::refresh()
{
    // What waits for the person comes first, as on the tray: a run going on meanwhile shows below.
    const bool confirmationWaits = m_context.jobs.mirrorPrompt().has_value();
    const AggregateStatus& status = m_context.status.aggregate();
    // Text, colour and tooltip all follow this one choice, so they never describe different
    // things.
    const QString headline = confirmationWaits ? confirmationHeadline() : status.headline();
    // A new headline on screen fades in.
    if (headline != m_headline->text() && m_headline->isVisible())
        Motion::fadeIn(*m_headline, Motion::quick());
    m_headline->setText(headline);
    m_headline->setColor(confirmationWaits ? PaletteRole::warning : statusColor(status));
    m_headline->setToolTip(confirmationWaits ? confirmationHint() : statusHint(status));
    // This is independent of the headline, so the spinner can show next to a confirmation
    // headline.
    m_spinner->setVisible(m_context.jobs.mirrorCheckInProgress());
}

} // namespace mv
