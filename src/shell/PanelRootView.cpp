/*
 * Builds the panel's top-level widget, sized to the card plus the shadow margin. It stacks the
 * background, the MenuBarPanel and a click-through border on the same card rectangle, and paints a
 * blurred drop shadow beneath them. The shadow is rendered once into a cached image and rendered
 * again only when the resolved shadow colour changes. The panel gets a callback to the
 * background's blended colour, so its own surfaces can match the card.
 */
#include "shell/PanelRootView.h"

#include "shell/MenuBarPanel.h"
#include "shell/PanelBackground.h"
#include "shell/PanelPlacement.h"
#include "ui/kit/ContinuousShape.h"
#include "ui/kit/Palette.h"

#include <QPainter>

namespace mv {

namespace {

// The blur radius passed to blurAlpha, and how far the shadow's shape is moved down from the card.
constexpr int shadowRadius = 18;
constexpr int shadowOffsetY = 9;

// The card's border, drawn over everything inside the card; clicks pass through it.
class CardBorder : public QWidget {
public:
    explicit CardBorder(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        strokeInside(painter, rect(), PanelRootView::cornerRadius,
            Palette::hairlineStrong.opacity(0.75).resolve(this));
    }
};

// Three box blurs of one channel in a row, close to a Gaussian blur whose standard deviation is half
// `radius`.
void blurAlpha(QImage& image, int radius)
{
    // The box's half-width is half the radius: 18 gives 9, a window of 19 pixels, and a radius of
    // 0 or 1 still gives 1.
    const int box = std::max(1, radius / 2);
    const int width = image.width();
    const int height = image.height();
    std::vector<int> line(size_t(std::max(width, height)));
    // Each line is copied out first because at() writes in place. Reads beyond the ends repeat the
    // edge pixel.
    const auto pass = [&](int count, int length, auto&& at) {
        for (int i = 0; i < count; ++i) {
            for (int j = 0; j < length; ++j)
                line[size_t(j)] = at(i, j);
            int sum = 0;
            for (int j = -box; j <= box; ++j)
                sum += line[size_t(std::clamp(j, 0, length - 1))];
            for (int j = 0; j < length; ++j) {
                at(i, j) = uchar(sum / (2 * box + 1));
                // The running sum slides by adding the pixel that enters the window and dropping
                // the one that leaves it.
                sum += line[size_t(std::min(j + box + 1, length - 1))] - line[size_t(std::max(j - box, 0))];
            }
        }
    };
    // Each round blurs rows and then columns, and three rounds give the near-Gaussian result.
    for (int round = 0; round < 3; ++round) {
        pass(height, width, [&](int y, int x) -> uchar& { return image.scanLine(y)[x]; });
        pass(width, height, [&](int x, int y) -> uchar& { return image.scanLine(y)[x]; });
    }
}

} // namespace

PanelRootView::PanelRootView(ViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_background(new PanelBackground(cornerRadius, this))
    , m_panel(new MenuBarPanel(context, cornerRadius, this))
{
    setFixedSize(PanelPlacement::windowSize());
    // Both layers get the same rect. Later siblings paint over earlier ones, so the order is
    // background, then panel, then the border added next.
    for (QWidget* layer : { static_cast<QWidget*>(m_background), static_cast<QWidget*>(m_panel) })
        layer->setGeometry(cardRect());
    (new CardBorder(this))->setGeometry(cardRect());
    // A callback rather than a colour, so the panel reads the blend as it is when asked.
    m_panel->setBackdrop([this] { return m_background->backdropColor(); });
}

QRect PanelRootView::cardRect() const
{
    return { QPoint(PanelPlacement::margin, PanelPlacement::margin), PanelPlacement::cardSize() };
}

QRegion PanelRootView::cardRegion() const
{
    // A polygon approximation of the rounded card shape, in this widget's coordinates.
    return QRegion(continuousRoundedRect(cardRect(), cornerRadius).toFillPolygon().toPolygon());
}

const QImage& PanelRootView::shadow()
{
    const QColor colour = Palette::panelShadow.resolve(this);
    // On the first call the image is null. After that it is reused until the resolved colour
    // changes; the widget's size is fixed.
    if (!m_shadow.isNull() && colour.rgba() == m_shadowColour)
        return m_shadow;
    QImage alpha(size(), QImage::Format_Alpha8);
    alpha.fill(Qt::transparent);
    {
        QPainter painter(&alpha);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(
            continuousRoundedRect(cardRect().translated(0, shadowOffsetY), cornerRadius), Qt::black);
    }
    blurAlpha(alpha, shadowRadius);
    m_shadow = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_shadow.fill(colour);
    QPainter painter(&m_shadow);
    // DestinationIn keeps the solid colour only where the blurred alpha has coverage, scaled by
    // it.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, alpha);
    m_shadowColour = colour.rgba();
    return m_shadow;
}

void PanelRootView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, shadow());
}

} // namespace mv
