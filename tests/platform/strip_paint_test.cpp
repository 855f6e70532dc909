// Large fills and draws in strips: the same pixels as one fill or draw, painted without Qt's
// raster engine sharing the rows out to its thread pool (whose threads a busy machine keeps
// waiting, and the painting window thread with them).
#include "platform/strip_paint.h"

#include <QDir>
#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRegion>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace {

// The ids of this process's threads that Qt's thread pools started.
QSet<QString> PooledThreads()
{
    QSet<QString> pooled;
    const QStringList threads
        = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
        if (name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)"))
            pooled.insert(thread);
    }
    return pooled;
}

QLinearGradient Gradient()
{
    QLinearGradient gradient(10.5, 0, 59.5, 300);
    gradient.setColorAt(0, QColor(200, 30, 40));
    gradient.setColorAt(1, QColor(20, 90, 250));
    return gradient;
}

// A picture with something different in every row and column.
QImage Picture(QSize size, qreal dpr)
{
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixelColor(x, y, QColor((x * 7) % 256, (y * 3) % 256, (x + y) % 256, 160 + (y % 96)));
    picture.setDevicePixelRatio(dpr);
    return picture;
}

} // namespace

// Each paint through a clip of several rectangles (as a paint event's region gives), at device
// pixel ratios 1 and 2: the pixels equal those of the one call, and no pooled thread is started.
// (A pooled thread started before, by another test in the same run, would be reused unseen; ctest
// runs each test in a process of its own.)
TEST(StripPaint, PaintsTheSamePixelsWithoutQtsThreadPool)
{
    struct Case {
        const char* name;
        qreal dpr;
        std::function<void(QPainter&)> whole;
        std::function<void(QPainter&)> strips;
    };
    const QImage picture = Picture(QSize(300, 500), 1);
    const QImage sharp = Picture(QSize(600, 1000), 2);
    const QColor veil(10, 20, 30, 128);
    const Case cases[] = {
        { "a gradient", 1, [](QPainter& p) { p.fillRect(QRect(5, 3, 60, 290), Gradient()); },
            [](QPainter& p) { platform::FillInStrips(p, QRect(5, 3, 60, 290), Gradient()); } },
        { "a gradient at twice the pixels", 2,
            [](QPainter& p) { p.fillRect(QRect(5, 3, 60, 290), Gradient()); },
            [](QPainter& p) { platform::FillInStrips(p, QRect(5, 3, 60, 290), Gradient()); } },
        { "a veil", 1, [&veil](QPainter& p) { p.fillRect(QRect(0, 1, 300, 299), veil); },
            [&veil](QPainter& p) { platform::FillInStrips(p, QRect(0, 1, 300, 299), veil); } },
        { "a picture's part", 1,
            [&](QPainter& p) { p.drawImage(QRect(7, 2, 280, 297), picture, QRectF(11, 150, 280, 297)); },
            [&](QPainter& p) {
                platform::DrawImageInStrips(p, QRect(7, 2, 280, 297), picture, QRectF(11, 150, 280, 297));
            } },
        { "a picture of twice the pixels", 2,
            [&](QPainter& p) { p.drawImage(QRect(7, 2, 280, 297), sharp, QRectF(14, 300, 560, 594)); },
            [&](QPainter& p) {
                platform::DrawImageInStrips(p, QRect(7, 2, 280, 297), sharp, QRectF(14, 300, 560, 594));
            } },
    };
    const QRegion clip = QRegion(0, 0, 300, 150) + QRegion(40, 150, 200, 150);
    const auto paint = [&clip](qreal dpr, const std::function<void(QPainter&)>& call) {
        QImage target(QSize(300, 300) * dpr, QImage::Format_RGB32);
        target.setDevicePixelRatio(dpr);
        target.fill(Qt::white);
        QPainter painter(&target);
        painter.setClipRegion(clip);
        call(painter);
        painter.end();
        return target;
    };
    // Every case in strips first: a pool thread started by a one call would be reused unseen.
    const QSet<QString> before = PooledThreads();
    std::vector<QImage> strips;
    for (const Case& c : cases)
        strips.push_back(paint(c.dpr, c.strips));
    EXPECT_EQ(PooledThreads() - before, QSet<QString>()) << "a paint was shared out to a pool";
    for (size_t index = 0; index < std::size(cases); ++index) {
        SCOPED_TRACE(cases[index].name);
        EXPECT_TRUE(strips[index] == paint(cases[index].dpr, cases[index].whole))
            << "the strips differ from the one call";
    }
}
