// SPDX-License-Identifier: Apache-2.0
// The frequency codec and the channel payload, without any window.
//
// Input: a channel byte, eight wire bytes, then a frequency text (UTF-8).
// The text goes through every step from text to wire; the nine bytes as a
// channel payload must read back as written and show as the text the
// module's bytes stand for.

#include "core/base/conversions.h"
#include "core/plan/codec.h"
#include "core/protocol/channel_frame.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

using namespace radioset;

namespace {

[[noreturn]] void Fail(const QString& text, const char* what)
{
    std::fprintf(stderr, "frequency text '%s': %s\n", text.toUtf8().constData(), what);
    std::abort();
}

bool AllDecimal(const QString& digits)
{
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

void CheckCodec(const QString& text)
{
    const QString digits = FrequencyDigits(text);
    QString expected = text.left(3) + text.mid(4);
    while (expected.size() < 8)
        expected += u'0';
    if (digits != expected)
        Fail(text, "FrequencyDigits");

    // A field of exactly four bytes on the heap: a write past it is caught.
    // The forms without exceptions: one apiece would cost more than the
    // rest of the input.
    for (const QString& hex : {digits, text}) {
        auto field = std::make_unique<std::uint8_t[]>(4);
        QString badPair;
        const int written = TryHexTextToBytes(hex, std::span<std::uint8_t>(field.get(), 4), &badPair);
        if (written < -1 || written > 4)
            Fail(text, "HexTextToBytes count");
        if (written < 0 && (!badPair.startsWith(QStringLiteral("0x")) || badPair.size() < 3 || badPair.size() > 4))
            Fail(text, "HexTextToBytes error text");
    }

    const std::optional<FrequencyFit> judged = TryCheckFrequencyText(text);
    if (!judged)
        return;
    const FrequencyFit fit = *judged;
    if (CheckFrequencyText(text) != fit)
        Fail(text, "CheckFrequencyText and TryCheckFrequencyText differ");
    const FrequencyBytes wire = EncodeFrequency(text);
    const QString wireDigits = FrequencyWireDigits(text);
    if (fit != FrequencyFit::Fits) {
        if (wire != FrequencyBytes{} || !wireDigits.isEmpty())
            Fail(text, "a refused text still gave wire bytes");
        return;
    }
    if (wireDigits.size() != 8 || !AllDecimal(wireDigits))
        Fail(text, "an accepted text gave no eight-digit digit text");
    std::array<std::uint8_t, 4> fromDigits{};
    if (HexTextToBytes(wireDigits, fromDigits) != 4 || fromDigits != wire)
        Fail(text, "wire bytes differ from the digit text");
    // What the module would show back is the frequency that was meant.
    const double shown = StrToFloat(FrequencyText(wire));
    const double meant = StrToFloat(text);
    if (shown < FreqMinMHz || shown >= FreqMaxMHz || std::fabs(shown - meant) > 1e-6)
        Fail(text, "the wire bytes stand for another frequency");
}

void CheckPayload(std::span<const std::uint8_t, ChannelPayloadSize> bytes)
{
    const std::optional<ChannelFrequencies> entry = ReadChannelPayload(bytes);
    if (!entry || ReadChannelPayload(bytes.first(ChannelPayloadSize - 1)))
        Fail(QString(), "channel payload length");
    std::array<std::uint8_t, ChannelPayloadSize> again{};
    WriteChannelPayload(*entry, again);
    if (!std::equal(again.begin(), again.end(), bytes.begin()))
        Fail(QString(), "channel payload did not write back as read");
    for (const FrequencyBytes& field : {entry->tx, entry->rx}) {
        const QString shown = FrequencyText(field);
        if (shown.size() != 9 || shown[3] != u'.')
            Fail(shown, "shown text is not in the text form's shape");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < ChannelPayloadSize)
        return 0;
    const auto payload = std::make_unique<std::array<std::uint8_t, ChannelPayloadSize>>();
    std::copy(data, data + ChannelPayloadSize, payload->begin());
    CheckPayload(*payload);
    CheckCodec(QString::fromUtf8(reinterpret_cast<const char*>(data + ChannelPayloadSize),
                                 static_cast<qsizetype>(size - ChannelPayloadSize)));
    return 0;
}
