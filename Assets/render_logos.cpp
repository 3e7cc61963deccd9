// Draws the app's logos from velmor.svg: the square tile logo, the wide tile
// logo with the name beside the mark, and the small logo used by toasts.
// Run it after changing the mark: velmor_render_logos <Assets folder>.

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTextStream>

namespace {

// The target size is set before read(), so the SVG is rasterized at that size and its edges stay
// sharp. Premultiplied ARGB is the format both logo canvases use.
QImage renderMark(const QString& svg, int side)
{
    QImageReader reader(svg);
    reader.setScaledSize(QSize(side, side));
    QImage image = reader.read();
    if (image.isNull()) {
        QTextStream(stderr) << "cannot read " << svg << ": " << reader.errorString() << "\n";
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The result feeds the exit code in main, and the message names the path that failed.
bool save(const QImage& image, const QString& path)
{
    if (!image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << "\n";
        return false;
    }
    return true;
}

// The margin is taken off both sides: side 150 with margin 18 gives a mark of 114 pixels at (18,
// 18), while margin 0 lets the mark fill the canvas.
QImage squareLogo(const QString& svg, int side, int margin)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialized pixels, so it must be cleared before the mark is blended
    // onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.drawImage(margin, margin, renderMark(svg, side - 2 * margin));
    return image;
}

QImage wideLogo(const QString& svg)
{
    const QSize size(310, 150);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x5D, 0xB3, 0xF8));
    sky.setColorAt(1, QColor(0x25, 0x69, 0xCF));
    // The gradient is opaque and covers the whole canvas, which is why this image needs no
    // transparent fill first.
    painter.fillRect(image.rect(), sky);

    const int mark = 96;
    // The mark is centred vertically: (150 - 96) / 2 leaves 27 pixels above and below. It ends at
    // x = 118, ten pixels before the text.
    painter.drawImage(22, (size.height() - mark) / 2, renderMark(svg, mark));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(30);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // The text box runs from x = 128 to 302, since 310 - 136 is 174 wide, and leaves 8 pixels free
    // at the right. The line break puts the name on two lines.
    painter.drawText(QRect(128, 0, size.width() - 136, size.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Zip\nVelmor"));
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this has to be set
    // earlier. Offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QDir assets(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    const QString svg = assets.filePath(QStringLiteral("velmor.svg"));
    bool ok = save(squareLogo(svg, 150, 18), assets.filePath(QStringLiteral("Square150x150Logo.png")));
    // save stands to the left of &&, so this logo is written even when the previous one failed,
    // and ok still remembers that failure.
    ok = save(wideLogo(svg), assets.filePath(QStringLiteral("Wide310x150Logo.png"))) && ok;
    ok = save(squareLogo(svg, 44, 0), assets.filePath(QStringLiteral("Square44x44Logo.png"))) && ok;
    return ok ? 0 : 1;
}
