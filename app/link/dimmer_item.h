#pragma once
// A Hue remote (a switch sensor of the bridge).
#include <QString>
#include <memory>
#include <optional>
#include <vector>

struct DimmerItem {
    QString name = QStringLiteral("Télécommande Hue");
    std::optional<int> battery;          // percent
    std::optional<QString> lastUpdated;  // the sensor's "lastupdated" as the bridge gives it
    std::optional<QString> id;           // CLIP v1 sensor id

    DimmerItem() = default;
    DimmerItem(QString dimmerName, std::optional<int> level, std::optional<QString> updated = std::nullopt,
               std::optional<QString> sensorId = std::nullopt)
        : name(std::move(dimmerName)), battery(level), lastUpdated(std::move(updated)), id(std::move(sensorId))
    {
    }
};

using DimmerItemPtr = std::shared_ptr<DimmerItem>;
using DimmerList = std::vector<DimmerItemPtr>;

// The three sample remotes shown until the bridge's sensors have been read.
DimmerList hueSampleDimmers();
