// SPDX-License-Identifier: Apache-2.0
#include "sim/module_memory.h"

#include "core/base/exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstring>
#include <tuple>

namespace radioset {

namespace {

QString ChannelHex(const ChannelFrequency& channel)
{
    // The tx bytes then the rx bytes, as lowercase hex in one string; LoadModuleMemory splits them
    // back at tx's size.
    QByteArray bytes(reinterpret_cast<const char*>(channel.tx.data()), static_cast<qsizetype>(channel.tx.size()));
    bytes.append(reinterpret_cast<const char*>(channel.rx.data()), static_cast<qsizetype>(channel.rx.size()));
    return QString::fromLatin1(bytes.toHex());
}

} // namespace

QByteArray SaveModuleMemory(const ModuleState& state)
{
    QJsonObject document;
    // Each entry pairs a key with a member pointer, so every byte parameter listed there is saved
    // under its own key.
    for (const auto& [name, member] : kParameterBytes)
        document.insert(QLatin1String(name), state.parameters.*member);
    // trim is not among the byte parameters and gets its own key.
    document.insert(QStringLiteral("trim"), state.parameters.trim);
    QJsonArray plan;
    for (const ChannelFrequency& channel : state.plan)
        plan.append(ChannelHex(channel));
    document.insert(QStringLiteral("plan"), plan);
    return QJsonDocument(document).toJson();
}

void LoadModuleMemory(const QByteArray& text, const QString& source, ModuleState& state)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    // Bad JSON, or a document whose top level is an array, is refused with source and the parser's
    // message.
    if (!document.isObject())
        throw Exception(QStringLiteral("%1: not a module memory file (%2)").arg(source, error.errorString()));
    const QJsonObject object = document.object();
    // Changes go to a copy and reach state only at the end, so a throw part-way leaves state as it
    // was.
    ModuleState loaded = state;
    for (const auto& [name, member] : kParameterBytes) {
        const QJsonValue value = object.value(QLatin1String(name));
        // A missing key keeps the current value.
        if (value.isUndefined())
            continue;
        // A value that is not an integer reads as -1 and is refused like 256 or any other value
        // outside 0 to 255.
        const int byte = value.toInt(-1);
        if (byte < 0 || byte > 0xFF)
            throw Exception(QStringLiteral("%1: %2 is not a byte").arg(source, QLatin1String(name)));
        loaded.parameters.*member = static_cast<std::uint8_t>(byte);
    }
    // A missing or non-integer trim keeps the current one; it is not range-checked.
    loaded.parameters.trim = object.value(QStringLiteral("trim")).toInt(loaded.parameters.trim);
    const QJsonArray plan = object.value(QStringLiteral("plan")).toArray();
    // Entries beyond ModuleChannelCount are ignored; a shorter list leaves the later channels as
    // they were.
    for (qsizetype i = 0; i < std::min<qsizetype>(plan.size(), ModuleChannelCount); ++i) {
        const QByteArray bytes = QByteArray::fromHex(plan.at(i).toString().toLatin1());
        ChannelFrequency& channel = loaded.plan[static_cast<std::size_t>(i)];
        // Two FrequencyBytes, tx then rx, as ChannelHex wrote them.
        constexpr qsizetype kChannelBytes = std::tuple_size_v<FrequencyBytes> * 2;
        // An entry that is not a string reads as empty and fails here; the message counts channels
        // from 1.
        if (bytes.size() != kChannelBytes)
            throw Exception(QStringLiteral("%1: channel %2 is not 8 bytes of hex").arg(source).arg(i + 1));
        std::memcpy(channel.tx.data(), bytes.constData(), channel.tx.size());
        std::memcpy(channel.rx.data(), bytes.constData() + channel.tx.size(), channel.rx.size());
    }
    // Everything read has passed its checks, so state changes in one assignment.
    state = loaded;
}

} // namespace radioset
