/*
 * Builds the confirmation dialog that stands before a mirror run that would delete files at a
 * destination. The constructor stacks a header with a badge, the title and a job → destination
 * line, then the text from message(), the path list when there are deletions, a warning and the
 * button row. The dialog keeps its own copy of the prompt and a reference to JobActions. Only the
 * destructive button calls confirmMirrorRun, and it does so before accept(). The message and the
 * list both use shownCount, so the count named in the text matches the number of rows drawn.
 */
#include "shell/MirrorPreviewSheet.h"

#include "model/Format.h"
#include "ui/kit/ContentScrollArea.h"
#include "ui/kit/ElidedLabel.h"
#include "ui/kit/IconLibrary.h"
#include "ui/kit/MVButton.h"
#include "ui/kit/Palette.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"
#include "ui/kit/WellSurface.h"
#include "ui/models/shared/JobActions.h"
#include "ui/models/shared/VisibleControls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace mv {

namespace {

// The dialog's fixed width, also passed to heightForWidth so the first size fits the wrapped texts
// at that width.
constexpr int sheetWidth = 430;

// The danger shield on a faint danger disc that opens the sheet.
class ShieldBadge final : public QWidget {
public:
    explicit ShieldBadge(QWidget* parent)
        : QWidget(parent)
    {
        // Square, so the ellipse painted over the whole rect is a circle with the 18 px shield
        // centred in it.
        setFixedSize(34, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The disc is drawn first at 12% of the danger colour, then the shield in full danger
        // colour on top of it.
        painter.setBrush(Palette::danger.opacity(0.12).resolve(this));
        painter.drawEllipse(rect());
        IconLibrary::paint(painter, IconLibrary::textSizedBox(QRectF(rect()).center(), 18),
            QStringLiteral("exclamationmark.shield.fill"), Palette::danger.resolve(this),
            SymbolWeight::semibold);
    }
};

qsizetype shownCount(const MirrorPreview& preview)
{
    // Capped at shownLimit: 25 deletions give 10, 3 give 3, and none give 0.
    return std::min<qsizetype>(preview.deletions.size(), MirrorPreviewSheet::shownLimit);
}

} // namespace

MirrorPreviewSheet::MirrorPreviewSheet(MirrorPrompt prompt, JobActions& jobs, QWidget* parent)
    : QDialog(parent)
    , m_prompt(std::move(prompt))
    , m_jobs(jobs)
{
    setWindowTitle(QStringLiteral("Mirror will delete files"));
    setFixedWidth(sheetWidth);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    layout->addWidget(makeHeader());
    auto* text = new TextLabel(message(m_prompt.preview), kitFont(15), Palette::labelSecondary, this);
    text->setWordWrap(true);
    layout->addWidget(text);
    // With no paths the list is left out instead of showing an empty well.
    if (!m_prompt.preview.deletions.isEmpty())
        layout->addWidget(makeList());
    auto* warning = new TextLabel(
        QStringLiteral("This cannot be undone. Incremental copy is the default for a reason."), kitFont(13),
        Palette::labelTertiary, this);
    warning->setWordWrap(true);
    layout->addWidget(warning);
    layout->addLayout(makeButtons());
    // Sized to the height the layout asks for at the fixed width, so wrapped lines are not cut
    // off.
    resize(sheetWidth, heightForWidth(sheetWidth));
}

QString MirrorPreviewSheet::message(const MirrorPreview& preview)
{
    // The singular wording needs both a total of 1 and one listed path. Otherwise the plural form
    // is used: a total of 12 with 12 paths gives "12 items … Review the first 10 below."
    if (preview.totalDeletions == 1 && shownCount(preview) == 1)
        return QStringLiteral(
            "1 item exists at the destination but not in the source. Mirror removes it. Review it below.");
    return Format::grouped(preview.totalDeletions)
        + QStringLiteral(" items exist at the destination but not in the source. Mirror removes them. "
                         "Review the first ")
        + QString::number(shownCount(preview)) + QStringLiteral(" below.");
}

void MirrorPreviewSheet::paintEvent(QPaintEvent*)
{
    // The panel's tint over the window colour, so the sheet reads as part of the panel it stands for.
    QPainter painter(this);
    // The opaque window colour goes down first, so the translucent tint has a solid base.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.fillRect(rect(), Palette::panelTint.resolve(this));
}

QWidget* MirrorPreviewSheet::makeHeader()
{
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new ShieldBadge(header), 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(new TextLabel(
        QStringLiteral("Mirror will delete files"), kitFont(16, QFont::DemiBold), Palette::label, header));
    titles->addWidget(
        new ElidedLabel(m_prompt.job.name + QStringLiteral(" \u2192 ") + m_prompt.destination.name,
            kitFont(13), Palette::labelSecondary, Qt::ElideRight, header));
    row->addLayout(titles, 1);
    return header;
}

QWidget* MirrorPreviewSheet::makeList()
{
    auto* rows = new QWidget;
    rows->setObjectName(QStringLiteral("mirrorPreviewRows"));
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(4);
    // Only the first shownCount paths; first(n) with n equal to the size takes the whole list.
    for (const QString& path : m_prompt.preview.deletions.first(shownCount(m_prompt.preview))) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(
            new SymbolImage(QStringLiteral("trash"), 11, SymbolWeight::regular, Palette::danger, rows), 0,
            Qt::AlignVCenter);
        row->addWidget(
            new ElidedLabel(visibleControls(path), monospacedFont(13), Palette::label, Qt::ElideMiddle, rows),
            1);
        column->addLayout(row);
    }
    // Pushes the rows to the top if the well ends up taller than they need.
    column->addStretch();

    // The well behind shows through the scroll area.
    auto* scroll = new ContentScrollArea(rows);

    auto* well = new WellSurface(7, this);
    well->setObjectName(QStringLiteral("mirrorPreviewList"));
    // As tall as the rows it shows, so that every path the message promises is in sight.
    well->setFixedHeight(rows->sizeHint().height());
    auto* fill = new QVBoxLayout(well);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(scroll);
    return well;
}

QLayout* MirrorPreviewSheet::makeButtons()
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    // Cancel only rejects, so this button starts nothing.
    row->addWidget(new MVButton(
        QStringLiteral("Cancel"), std::nullopt, MVButtonKind::secondary, true, false, [this] { reject(); },
        this));
    row->addWidget(new MVButton(
        QStringLiteral("Delete and Run"), std::nullopt, MVButtonKind::destructive, true, false,
        [this] {
            // Confirms the run first and then closes with accept. Cancel and closing the window
            // only reject and never reach this call.
            m_jobs.confirmMirrorRun();
            accept();
        },
        this));
    return row;
}

} // namespace mv
