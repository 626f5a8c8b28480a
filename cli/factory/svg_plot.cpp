// SPDX-License-Identifier: Apache-2.0
#include "cli/factory/svg_plot.h"

#include <QBuffer>
#include <QPainter>
#include <QPolygonF>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace radioset::cli {

namespace {

// The canvas is 900 by 420 pixels, and the plot area sits inside these margins. kLargestValue,
// 255, is the ceiling for both the value axis and the per-column minimum search.
constexpr int kWidth = 900;
constexpr int kHeight = 420;
constexpr double kLeft = 70;
constexpr double kRight = 20;
constexpr double kTop = 40;
constexpr double kBottom = 55;
constexpr int kLargestValue = 255;

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about
// `parts` pieces.
double NiceStep(double span, int parts)
{
    // The span is floored at 1e-9, so a zero span still gives a positive step and log10 stays
    // finite. For example, span 37 with 10 parts gives raw 3.7 and power 1; 1 and 2 are too small,
    // so the step is 5.
    const double raw = std::max(span, 1e-9) / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    // Reached when raw is above 5 times its power of ten, e.g. raw 6 with power 1 gives a step of
    // 10.
    return 10 * power;
}

// Tick labels use up to six significant digits in 'g' form, so 0.5 prints as "0.5" and 10 as "10".
QString Number(double value)
{
    return QString::number(value, 'g', 6);
}

} // namespace

// Paints into an in-memory QBuffer through QSvgGenerator and returns the finished SVG bytes.
QByteArray SvgChart(const QString& title, const QString& yLabel, const std::vector<PlotPoint>& points,
                    std::optional<int> threshold)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setSize(QSize(kWidth, kHeight));
    svg.setViewBox(QRect(0, 0, kWidth, kHeight));
    svg.setTitle(title);

    // The value axis fits the readings (and the threshold) with a margin, in
    // whole tens, within what a reading can be.
    int low = kLargestValue;
    int high = 0;
    for (const PlotPoint& p : points) {
        low = std::min(low, p.value);
        high = std::max(high, p.value);
    }
    if (threshold) {
        low = std::min(low, *threshold);
        high = std::max(high, *threshold);
    }
    // low can exceed high only when there are no points and no threshold (low still 255, high 0);
    // the swap then gives the full 0 to 255 axis.
    if (low > high)
        std::swap(low, high);
    // Rounds out to whole tens with a margin. For example, readings 43 to 87 give low (38)/10*10 =
    // 30 and high (101)/10*10 = 100. For low below 5, integer division truncates toward zero, and
    // the max keeps it at 0.
    low = std::max(0, (low - 5) / 10 * 10);
    high = std::min(kLargestValue, (high + 14) / 10 * 10);
    // Keeps a nonzero span, so y never divides by zero.
    if (high <= low)
        high = std::min(kLargestValue, low + 10);
    // The time axis ends at the last point's seconds, so points are taken to be in time order. It
    // is at least 1 ms, and 1 s when there are no points.
    const double duration = points.empty() ? 1.0 : std::max(points.back().seconds, 1e-3);

    // With these margins the plot area is 810 by 325 pixels.
    const QRectF area(kLeft, kTop, kWidth - kLeft - kRight, kHeight - kTop - kBottom);
    const auto x = [&](double seconds) { return area.left() + area.width() * seconds / duration; };
    // Maps low to the area's bottom edge and high to its top edge.
    const auto y = [&](double value) { return area.bottom() - area.height() * (value - low) / (high - low); };

    QPainter painter(&svg);
    painter.fillRect(QRect(0, 0, kWidth, kHeight), Qt::white);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);

    // Grid and ticks.
    painter.setPen(QPen(QColor(0xDD, 0xDD, 0xDD), 1));
    const double xStep = NiceStep(duration, 10);
    // The thousandth-of-a-step slack keeps the tick at the end from being lost to floating-point
    // error building up in t.
    for (double t = 0; t <= duration + xStep / 1000; t += xStep)
        painter.drawLine(QPointF(x(t), area.top()), QPointF(x(t), area.bottom()));
    const double yStep = NiceStep(high - low, 6);
    for (double v = low; v <= high + yStep / 1000; v += yStep)
        painter.drawLine(QPointF(area.left(), y(v)), QPointF(area.right(), y(v)));
    painter.setPen(Qt::black);
    for (double t = 0; t <= duration + xStep / 1000; t += xStep)
        painter.drawText(QRectF(x(t) - 40, area.bottom() + 4, 80, 16), Qt::AlignHCenter | Qt::AlignTop, Number(t));
    for (double v = low; v <= high + yStep / 1000; v += yStep)
        painter.drawText(QRectF(area.left() - 48, y(v) - 8, 42, 16), Qt::AlignRight | Qt::AlignVCenter, Number(v));
    painter.drawRect(area);

    // Labels.
    painter.drawText(QRectF(area.left(), kHeight - 22, area.width(), 18), Qt::AlignHCenter, QStringLiteral("time (s)"));
    // save and restore enclose the translate and rotate, so only the y label is drawn turned by
    // -90 degrees.
    painter.save();
    painter.translate(16, area.center().y());
    painter.rotate(-90);
    painter.drawText(QRectF(-area.height() / 2, -9, area.height(), 18), Qt::AlignHCenter, yLabel);
    painter.restore();
    QFont bold = font;
    bold.setPixelSize(14);
    bold.setBold(true);
    painter.setFont(bold);
    painter.drawText(QRectF(0, 8, kWidth, 22), Qt::AlignHCenter, title);
    painter.setFont(font);

    if (threshold) {
        painter.setPen(QPen(QColor(0xC0, 0x30, 0x30), 1, Qt::DashLine));
        painter.drawLine(QPointF(area.left(), y(*threshold)), QPointF(area.right(), y(*threshold)));
        painter.drawText(QRectF(area.right() - 120, y(*threshold) - 18, 116, 16), Qt::AlignRight,
                         QStringLiteral("min %1").arg(*threshold));
    }

    // The readings: one point each while they fit the width; beyond, the
    // lowest and highest of each column, so that a dip stays visible.
    QPolygonF line;
    // One column per pixel of plot width, 810 here; more than twice that many points switches to
    // per-column minima and maxima.
    const auto columns = static_cast<std::size_t>(area.width());
    if (points.size() <= 2 * columns) {
        for (const PlotPoint& p : points)
            line << QPointF(x(p.seconds), y(p.value));
    } else {
        std::size_t i = 0;
        for (std::size_t column = 0; column < columns && i < points.size(); ++column) {
            // The right edge of this column in seconds, e.g. column 0 of 810 over 81 s ends at 0.1
            // s.
            const double end = duration * static_cast<double>(column + 1) / static_cast<double>(columns);
            int lowest = kLargestValue;
            int highest = 0;
            const double at = points[i].seconds;
            // The last column takes every remaining point, so points past duration through
            // rounding are still drawn.
            for (; i < points.size() && (points[i].seconds <= end || column + 1 == columns); ++i) {
                lowest = std::min(lowest, points[i].value);
                highest = std::max(highest, points[i].value);
            }
            // No point fell inside this column, so no vertical stroke is added for it.
            if (lowest > highest)
                continue;
            // Both ends share the column's first time, so each column becomes a vertical stroke
            // from its lowest to its highest reading.
            line << QPointF(x(at), y(lowest)) << QPointF(x(at), y(highest));
        }
    }
    painter.setPen(QPen(QColor(0x20, 0x50, 0xA0), 1.5));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPolyline(line);
    // Ending the painter completes the SVG document before the buffer's bytes are read.
    painter.end();
    return buffer.data();
}

} // namespace radioset::cli
