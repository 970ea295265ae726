// Draws the program's images (splash, banner, internal-release background, action icons) into the
// folder named on the command line. They are kept in the repository; rerun this after a change:
//   cmake --build build --target qm58x_drawimages
//   QT_QPA_PLATFORM=offscreen build/qm58x_drawimages app/images

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>
#include <QtMath>

#include <cstdio>

namespace {

// navy and blue are the two ends of the gradient in the splash, banner and application icon; teal
// draws the burst and the chip core, and green draws the refresh arrow.
const QColor navy(15, 42, 74);
const QColor blue(31, 95, 139);
const QColor teal(43, 179, 163);
const QColor green(46, 160, 67);

QImage canvas(int w, int h)
{
    // Filled transparent, so whatever is left unpainted, such as the corners outside a rounded
    // shape, stays see-through in the saved PNG.
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void begin(QPainter &p, QImage &image)
{
    // Render hints belong to an active painter, so they are set only after begin; every image uses
    // this helper.
    p.begin(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
}

QFont font(int pixelSize, bool bold = false)
{
    // Sizes are in pixels rather than points, so text takes the same room in the image whatever
    // the resolution of the screen it is drawn on.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// A wake-up burst: a carrier under a rising and falling envelope.
QPainterPath burst(const QRectF &r, double cycles)
{
    QPainterPath path;
    // 601 points (i from 0 to 600 inclusive) give about 43 points per cycle even at the splash's
    // 14 cycles, so the line looks smooth.
    const int steps = 600;
    for (int i = 0; i <= steps; ++i) {
        const double t = double(i) / steps;
        // Zero at both ends and 1 in the middle, so the wave starts and ends on the centre line
        // and is tallest halfway along.
        const double envelope = qSin(M_PI * t);
        // Screen y grows downward, so the minus makes positive values rise. The reach is at most
        // half the rectangle's height, for example 30 px in the splash's 60 px band, so the wave
        // stays inside it.
        const double y = r.center().y() - 0.5 * r.height() * envelope * qSin(2 * M_PI * cycles * t);
        const QPointF point(r.left() + t * r.width(), y);
        // The first point opens the path and the rest extend it, giving one open line that is
        // stroked and never filled.
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    return path;
}

QImage splash()
{
    QImage image = canvas(480, 280);
    QPainter p;
    begin(p, image);
    // Inset 4 px from the 480 x 280 canvas, so the outline drawn at the end stays inside the
    // image.
    const QRectF card(4, 4, 472, 272);
    QPainterPath shape;
    shape.addRoundedRect(card, 22, 22);
    // Clipping to the rounded card gives the gradient, the light band and the wave its rounded
    // corners.
    p.setClipPath(shape);
    QLinearGradient g(card.topLeft(), card.bottomRight());
    g.setColorAt(0, navy);
    g.setColorAt(1, blue);
    p.fillRect(card, g);
    // A light band at the bottom carries the start-up messages, which are drawn in black.
    p.fillRect(QRectF(card.left(), card.bottom() - 46, card.width(), 46), QColor(236, 241, 245));
    p.setPen(QPen(teal, 3));
    // Sits between the subtitle (y 100 to 134) and the light band, which starts at y 230 (card
    // bottom 276 minus 46).
    p.drawPath(burst(QRectF(40, 150, 400, 60), 14));
    p.setPen(Qt::white);
    p.setFont(font(60, true));
    p.drawText(QRectF(40, 30, 400, 80), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QM58x"));
    p.setFont(font(22));
    p.setPen(QColor(210, 228, 240));
    p.drawText(QRectF(44, 100, 400, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Evaluation Suite"));
    // Clipping is turned off before the outline so its stroke is not cut in half along the card's
    // edge.
    p.setClipping(false);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.end();
    return image;
}

// One slim line under the plugin tabs: low enough that the host window keeps its fixed height
// with a whole page above it, and narrow enough for the about dialog.
QImage banner()
{
    QImage image = canvas(396, 28);
    QPainter p;
    begin(p, image);
    QPainterPath shape;
    // Inset by half a pixel on every side, so the 395 x 27 shape lies wholly within the 396 x 28
    // canvas.
    shape.addRoundedRect(QRectF(0.5, 0.5, 395, 27), 6, 6);
    QLinearGradient g(0, 0, 396, 0);
    g.setColorAt(0, navy);
    g.setColorAt(1, blue);
    p.fillPath(shape, g);
    p.setClipPath(shape);
    p.setPen(QPen(teal, 1.5));
    // At the right end (x 262 to 384), clear of the tagline's box, which ends at x 256.
    p.drawPath(burst(QRectF(262, 4, 122, 20), 8));
    p.setPen(Qt::white);
    p.setFont(font(18, true));
    p.drawText(QRectF(10, 0, 80, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("QM58x"));
    p.setFont(font(11));
    p.setPen(QColor(210, 228, 240));
    p.drawText(QRectF(86, 0, 170, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("wake-up receiver evaluation"));
    p.end();
    return image;
}

QImage internalBackground()
{
    QImage image = canvas(480, 360);
    QPainter p;
    begin(p, image);
    // Moves the origin to the canvas centre and tilts the text so it runs diagonally. The text
    // boxes are centred on that origin, and whatever reaches past the canvas is lost.
    p.translate(240, 180);
    p.rotate(-30);
    // An alpha of 40 keeps the lettering faint, as a watermark behind other content.
    p.setPen(QColor(200, 30, 30, 40));
    p.setFont(font(64, true));
    p.drawText(QRectF(-300, -50, 600, 100), Qt::AlignCenter, QStringLiteral("INTERNAL"));
    p.setFont(font(22, true));
    p.drawText(QRectF(-300, 40, 600, 40), Qt::AlignCenter, QStringLiteral("not for release"));
    p.end();
    return image;
}

QImage aboutIcon()
{
    QImage image = canvas(32, 32);
    QPainter p;
    begin(p, image);
    // The gradient's centre sits up and to the left of the circle's centre (16, 16), giving a lit
    // look.
    QRadialGradient g(QPointF(12, 10), 22);
    g.setColorAt(0, QColor(80, 150, 210));
    g.setColorAt(1, blue);
    p.setBrush(g);
    p.setPen(QPen(navy, 1));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // A dot above a bar, both in white on the blue disc.
    p.drawEllipse(QRectF(14, 7, 4, 4));
    p.drawRoundedRect(QRectF(14, 13, 4, 12), 1.5, 1.5);
    p.end();
    return image;
}

QImage registryIcon()
{
    QImage image = canvas(32, 32);
    QPainter p;
    begin(p, image);
    const QRectF table(3, 4, 26, 24);
    p.setPen(QPen(navy, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(table, 2, 2);
    // A filled header row, inset half a pixel so the navy outline stays visible.
    p.fillRect(QRectF(3.5, 4.5, 25, 6), blue);
    p.setPen(QPen(QColor(120, 140, 160), 1));
    // Draws rows at y 16 and 22, then stops because 28 is past 22; the two vertical lines split
    // the table into three columns.
    for (int y = 16; y <= 22; y += 6)
        p.drawLine(QPointF(4, y), QPointF(28, y));
    p.drawLine(QPointF(12, 10.5), QPointF(12, 27.5));
    p.drawLine(QPointF(20, 10.5), QPointF(20, 27.5));
    p.end();
    return image;
}

QImage formIcon()
{
    QImage image = canvas(32, 32);
    QPainter p;
    begin(p, image);
    p.setPen(QPen(navy, 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2.5, 4.5, 27, 23), 2, 2);
    p.fillRect(QRectF(3, 5, 26, 6), QColor(40, 110, 200));
    p.setPen(QPen(QColor(40, 110, 200), 2));
    // Draws lines at y 15, 19 and 23. Their end is 26 - (y % 8), so the lines run to x 19, 23 and
    // 19.
    for (int y = 15; y <= 24; y += 4)
        p.drawLine(QPointF(6, y), QPointF(26 - (y % 8), y));
    p.end();
    return image;
}

QImage refreshIcon()
{
    QImage image = canvas(32, 32);
    QPainter p;
    begin(p, image);
    p.setPen(QPen(green, 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(6, 6, 20, 20);
    // Angles are in sixteenths of a degree, counted counterclockwise from three o'clock. The arc
    // starts at 60 degrees and runs 280 degrees round to 340 degrees, leaving an 80-degree gap at
    // the upper right.
    p.drawArc(ring, 60 * 16, 280 * 16);
    // The arrow head at the arc's open end, pointing clockwise along the ring.
    const double a = qDegreesToRadians(60.0);
    // The point on the ring at 60 degrees: (16 + 5, 16 - 8.66), which is about (21, 7.3).
    const QPointF end(16 + 10 * qCos(a), 16 - 10 * qSin(a));
    // The tangent (0.87, 0.5) points right and down, that is clockwise on screen. The outward
    // radius is (0.5, -0.87). The tip lies 5 px ahead, and the base is 2 px back and spans 6 px to
    // either side of the ring, which is wider than the 4 px stroke.
    const QPointF along(qSin(a), qCos(a));
    const QPointF outward(qCos(a), -qSin(a));
    QPainterPath head;
    head.moveTo(end + 5 * along);
    head.lineTo(end - 2 * along + 6 * outward);
    head.lineTo(end - 2 * along - 6 * outward);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(green);
    p.drawPath(head);
    p.end();
    return image;
}

QImage cpuIcon()
{
    QImage image = canvas(32, 32);
    QPainter p;
    begin(p, image);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 155, 160));
    for (int i = 0; i < 4; ++i) {
        // Four pins per side, starting at 9, 13.5, 18 and 22.5, each 2 px wide and 5 px long, on
        // every edge.
        const double o = 9 + i * 4.5;
        p.drawRect(QRectF(o, 2, 2, 5));
        p.drawRect(QRectF(o, 25, 2, 5));
        p.drawRect(QRectF(2, o, 5, 2));
        p.drawRect(QRectF(25, o, 5, 2));
    }
    // The body is drawn after the pins, so it covers their inner ends (6 to 7 and 25 to 26).
    p.setBrush(QColor(45, 50, 58));
    p.drawRoundedRect(QRectF(6, 6, 20, 20), 2, 2);
    p.setBrush(teal);
    p.drawRoundedRect(QRectF(11, 11, 10, 10), 1.5, 1.5);
    p.end();
    return image;
}

// The application icon (qm58x_<size>.png): the banner's colours and its burst on a rounded tile,
// drawn at each size the icon theme gets rather than scaled, so the small sizes stay crisp. The
// program's window icon and the installed theme icon are these files.
const int appIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

QImage appIcon(int size)
{
    QImage image = canvas(size, size);
    QPainter p;
    begin(p, image);
    const double s = size;
    // Icons of 24 px and below get a half-pixel margin so the tile fills nearly the whole icon.
    // From 32 px the margin is s/16, for example 4 px at 64 and 16 px at 256.
    const double margin = size <= 24 ? 0.5 : s / 16;
    const QRectF tile(margin, margin, s - 2 * margin, s - 2 * margin);
    QPainterPath shape;
    shape.addRoundedRect(tile, s * 0.18, s * 0.18);
    QLinearGradient g(tile.topLeft(), tile.bottomRight());
    g.setColorAt(0, navy);
    g.setColorAt(1, blue);
    p.fillPath(shape, g);
    p.setClipPath(shape);
    // 48 px is the smallest size at which the two letters stay legible.
    const bool lettered = size >= 48;
    // Small sizes show the burst alone; from 48 px the letters sit above it.
    const QRectF wave = lettered
        ? QRectF(tile.left() + s * 0.08, tile.top() + tile.height() * 0.56, tile.width() - s * 0.16, tile.height() * 0.30)
        : QRectF(tile.left() + s * 0.06, tile.top() + tile.height() * 0.18, tile.width() - s * 0.12, tile.height() * 0.64);
    // The pen is at least 1.5 px up to 32 px, then s/40 with a floor of 1. For example, 48 gives
    // 1.2, 64 gives 1.6 and 256 gives 6.4.
    p.setPen(QPen(teal, qMax(size <= 32 ? 1.5 : 1.0, s / 40), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Fewer cycles on smaller tiles: 3 up to 24 px, 5 for 32 and 48, and 7 from 64.
    p.drawPath(burst(wave, size <= 24 ? 3 : (size <= 48 ? 5 : 7)));
    if (lettered) {
        p.setPen(Qt::white);
        // The letter height is 30% of the size, for example 14 px at 48 and 77 px at 256.
        p.setFont(font(qRound(s * 0.30), true));
        p.drawText(QRectF(tile.left(), tile.top() + tile.height() * 0.10, tile.width(), tile.height() * 0.42), Qt::AlignCenter,
                   QStringLiteral("QM"));
    }
    p.setClipping(false);
    // The translucent outline is 1 px wide until s/128 exceeds it, which gives 2 px at 256.
    p.setPen(QPen(QColor(255, 255, 255, 70), qMax(1.0, s / 128)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
    p.end();
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    // Drawing text needs the font database that the GUI application sets up, so it is created
    // before any image is drawn.
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Takes exactly one argument, the output folder. A usage error exits with 2 and a failed write
    // with 1.
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", qPrintable(args.value(0)));
        return 2;
    }
    const QDir out(args.at(1));
    // Every image is drawn here, before any of them is saved.
    const struct
    {
        const char *name;
        QImage image;
    } images[] = {
        {"vtxlogo.png", splash()},
        {"banner.png", banner()},
        {"internal_bg.png", internalBackground()},
        {"about.png", aboutIcon()},
        {"registry.png", registryIcon()},
        {"form_blue.png", formIcon()},
        {"RefreshArrow_Green_32x32.png", refreshIcon()},
        {"cpu.png", cpuIcon()},
    };
    // Stops at the first file that cannot be written; files saved before it remain.
    for (const auto &entry : images) {
        if (!entry.image.save(out.filePath(QString::fromLatin1(entry.name)), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", entry.name);
            return 1;
        }
    }
    for (const int size : appIconSizes) {
        // The names run from qm58x_16.png to qm58x_256.png, the pattern that applicationIcon
        // collects from the resources.
        const QString name = QStringLiteral("qm58x_%1.png").arg(size);
        if (!appIcon(size).save(out.filePath(name), "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
            return 1;
        }
    }
    return 0;
}
