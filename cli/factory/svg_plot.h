// SPDX-License-Identifier: Apache-2.0
#pragma once

// A chart of readings over time as SVG, drawn with Qt SVG: a title, both
// axes with their ticks and labels, the readings as one line, and a
// threshold when there is one. Its text is laid out with the system's fonts,
// which needs a QGuiApplication.

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace radioset::cli {

struct PlotPoint {
    double seconds = 0;
    int value = 0;
};

QByteArray SvgChart(const QString& title, const QString& yLabel, const std::vector<PlotPoint>& points,
                    std::optional<int> threshold);

} // namespace radioset::cli
