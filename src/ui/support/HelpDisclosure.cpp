/*
 * Shows one help topic as a clickable question row above its answer. Clicking calls the toggle
 * passed in and does not change the widget itself, so the owner must call setExpanded. m_expanded
 * holds the target state, and m_openness, animated from 0 to 1, drives the answer's visibility and
 * opacity and the chevron's turn. The icon colour follows m_expanded at once.
 */
#include "ui/support/HelpDisclosure.h"

#include "ui/kit/IconLibrary.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Palette.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/SymbolImage.h"
#include "ui/kit/TextLabel.h"
#include "ui/kit/TypeScale.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace mv {

// The chevron at the row's end, turned a quarter clockwise (pointing down) as the topic opens.
class HelpChevron : public QWidget {
public:
    explicit HelpChevron(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(14, 14);
        // Clicks pass through the chevron to the button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setTurn(qreal degrees)
    {
        m_degrees = degrees;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The painter rotates about the widget's centre, so at 90 degrees the right-pointing
        // chevron points down.
        painter.translate(QRectF(rect()).center());
        painter.rotate(m_degrees);
        IconLibrary::paint(painter, IconLibrary::textSizedBox({ 0, 0 }, 11), QStringLiteral("chevron.right"),
            Palette::labelTertiary.resolve(this), SymbolWeight::semibold);
    }

private:
    qreal m_degrees = 0;
};

// m_openness starts at the final value for isExpanded, so a new disclosure shows without
// animating.
HelpDisclosure::HelpDisclosure(
    const HelpItem& item, bool isExpanded, std::function<void()> toggle, QWidget* parent)
    : QWidget(parent)
    , m_item(item)
    , m_expanded(isExpanded)
    , m_openness(isExpanded ? 1 : 0)
    , m_button(new PlainButton(std::move(toggle), this))
    , m_icon(new SymbolImage(
          QStringLiteral("questionmark.circle"), 13, SymbolWeight::regular, Palette::labelTertiary, m_button))
    , m_chevron(new HelpChevron(m_button))
    , m_answerBox(new QWidget(this))
    , m_answer(new TextLabel(item.answer, kitFont(13), Palette::labelSecondary, m_answerBox))
    , m_fade(new QGraphicsOpacityEffect(m_answer))
{
    auto* question = new TextLabel(item.question, kitFont(15, QFont::Medium), Palette::label, m_button);
    question->setWordWrap(true);
    m_answer->setWordWrap(true);
    // The icon and the question pass clicks through, so the whole row reaches the button.
    for (QWidget* part : { static_cast<QWidget*>(m_icon), static_cast<QWidget*>(question) })
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The question row: its whole padded area is the click target. Its text is the question, for
    // accessibility; the parts laid out on it draw it.
    m_button->setText(item.question);
    m_button->setAccessibleName(item.question);
    auto* face = new QWidget(m_button);
    auto* row = new QHBoxLayout(face);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(8);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(question, 1, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_button->setContent(face);
    m_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    m_answer->setGraphicsEffect(m_fade);
    auto* answer = new QHBoxLayout(m_answerBox);
    answer->setContentsMargins(33, 0, 14, 11);
    answer->addWidget(m_answer);

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(m_button);
    stack->addWidget(m_answerBox);

    Motion::apply(m_animation, Motion::quick());
    connect(&m_animation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { apply(value.toReal()); });
    // On finish, the openness snaps to exactly 1 or 0, whatever the last animated value was.
    connect(&m_animation, &QVariantAnimation::finished, this, [this] { apply(m_expanded ? 1 : 0); });
    // Applies the starting openness so the answer's visibility, opacity and chevron match before
    // any animation runs.
    apply(m_openness);
}

void HelpDisclosure::setExpanded(bool expanded)
{
    // Asking for the state already targeted leaves a running animation undisturbed.
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    m_animation.stop();
    // The animation starts from the current openness, so reversing midway continues from there.
    // For example, closing at 0.4 animates from 0.4 to 0 rather than jumping from 1.
    m_animation.setStartValue(m_openness);
    m_animation.setEndValue(expanded ? 1.0 : 0.0);
    m_animation.start();
}

void HelpDisclosure::apply(qreal openness)
{
    m_openness = openness;
    // The answer takes its place as soon as the topic opens and leaves once it has faded out.
    m_answerBox->setVisible(m_expanded || openness > 0);
    m_fade->setOpacity(openness);
    // The icon's colour changes at once rather than with the animation.
    m_icon->setColor(m_expanded ? Palette::accent : Palette::labelTertiary);
    // The chevron turns in step with the openness: at 0.5 it has turned 45 degrees.
    m_chevron->setTurn(90 * openness);
}

} // namespace mv
