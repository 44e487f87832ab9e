// Renders the program's mark into an icon theme folder for the desktop, at build time: PNGs at the sizes
// desktops ask for and a scalable SVG, all drawn by the same code as the mark in the views, so there is no
// artwork to keep in step.
//
// usage: marrowvale-render-icon FOLDER   (writes FOLDER/hicolor/<n>x<n>/apps and
// FOLDER/hicolor/scalable/apps)

#include "platform/DesktopName.h"
#include "ui/kit/AppMark.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <array>
#include <cstdio>

namespace {

// The sizes panels, menus, launchers and software centres look up in the hicolor theme.
constexpr std::array bitmapSizes { 16, 22, 24, 32, 48, 64, 128, 256 };
// The scalable icon's own coordinates: any size works, the desktop scales it.
constexpr int scalableSize = 256;

QString appsFolder(const QString& theme, const QString& size)
{
    const QString folder = theme + QStringLiteral("/hicolor/") + size + QStringLiteral("/apps");
    return QDir().mkpath(folder) ? folder : QString();
}

bool renderBitmap(const QString& theme, int size)
{
    const QString folder = appsFolder(theme, QStringLiteral("%1x%1").arg(size));
    mv::AppMark mark(size);
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    mark.render(&image, {}, {}, QWidget::DrawChildren);
    return !folder.isEmpty() && image.save(folder + u'/' + mv::desktopName() + QStringLiteral(".png"));
}

bool renderScalable(const QString& theme)
{
    const QString folder = appsFolder(theme, QStringLiteral("scalable"));
    if (folder.isEmpty())
        return false;
    QSvgGenerator svg;
    svg.setFileName(folder + u'/' + mv::desktopName() + QStringLiteral(".svg"));
    svg.setSize({ scalableSize, scalableSize });
    svg.setViewBox(QRect(0, 0, scalableSize, scalableSize));
    svg.setTitle(QStringLiteral("Marrowvale"));
    mv::AppMark mark(scalableSize);
    QPainter painter;
    if (!painter.begin(&svg))
        return false;
    mark.render(&painter, {}, {}, QWidget::DrawChildren);
    return painter.end();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2) {
        std::fputs("usage: marrowvale-render-icon FOLDER\n", stderr);
        return 2;
    }
    const QString theme = arguments[1];
    for (const int size : bitmapSizes) {
        if (!renderBitmap(theme, size))
            return 1;
    }
    return renderScalable(theme) ? 0 : 1;
}
