// SPDX-License-Identifier: Apache-2.0
#include "core/plan/plan_format.h"

#include "core/base/inifile.h"

#include <optional>

namespace radioset {

QString PlanSectionName(bool transmit)
{
    return transmit ? QStringLiteral("TX") : QStringLiteral("RX");
}

QString PlanDirection(bool transmit)
{
    return transmit ? QStringLiteral("transmit") : QStringLiteral("receive");
}

// With 32 channels the order is TX1 to TX16, RX1 to RX16, TX17 to TX32, then RX17 to RX32.
// WritePlanEntries, ReadPlan and EncodePlan all go by it, so problems are listed in this order
// too.
void ForEachPlanEntry(const std::function<void(bool transmit, int channel)>& visit)
{
    // The window's two groups of sixteen, each listing its transmit edits
    // before its receive edits; keys land in their sections in this order.
    for (int first : {1, PlanChannelCount / 2 + 1})
        for (bool transmit : {true, false})
            for (int channel = first; channel < first + PlanChannelCount / 2; ++channel)
                visit(transmit, channel);
}

void WritePlanEntries(IniDocument& ini, const std::function<QString(bool transmit, int channel)>& text)
{
    // This fixed entry is written before any plan key, whether or not the plan holds texts.
    ini.WriteString(QStringLiteral("公司"), QStringLiteral("名称"), QStringLiteral("Kelvorin"));
    ForEachPlanEntry([&](bool transmit, int channel) {
        const QString value = text(transmit, channel);
        // An empty text writes no key, which PlanOfIni then reports as a key missing from its
        // section.
        if (value.isEmpty())
            return;
        const QString section = PlanSectionName(transmit);
        ini.WriteString(section, section + QString::number(channel), value);
    });
}

QString ReadPlanEntry(const IniDocument& ini, bool transmit, int channel)
{
    const QString section = transmit ? QStringLiteral("Tx") : QStringLiteral("Rx");
    // A key that is not present reads as MissingPlanFrequency, the text the window loads in its
    // place.
    return ini.ReadString(section, section + QString::number(channel), MissingPlanFrequency);
}

FrequencyPlan ReadPlan(const IniDocument& ini)
{
    FrequencyPlan plan;
    // Every entry of both directions is set, whether or not the document holds it.
    ForEachPlanEntry([&](bool transmit, int channel) { plan.text(transmit, channel) = ReadPlanEntry(ini, transmit, channel); });
    return plan;
}

void WritePlan(IniDocument& ini, const FrequencyPlan& plan)
{
    WritePlanEntries(ini, [&](bool transmit, int channel) { return plan.text(transmit, channel); });
}

QString FrequencyTextProblem(const QString& text)
{
    // An empty result means the text fits. Any other result is a phrase that follows the quoted
    // text in a message, as in "channel 3 transmit frequency 'x' is not a number".
    const std::optional<FrequencyFit> fit = TryCheckFrequencyText(text);
    if (!fit)
        return QStringLiteral("is not a number");
    switch (*fit) {
    case FrequencyFit::OutOfRange:
        return QStringLiteral("is outside 100 to 999.99999 MHz");
    case FrequencyFit::TooFine:
        return QStringLiteral("is finer than 10 Hz");
    case FrequencyFit::Fits:
        break;
    }
    return {};
}

PlanEncoding EncodePlan(const FrequencyPlan& plan, const std::function<QString(bool transmit, int channel)>& absent)
{
    PlanEncoding result;
    // Channel numbers are set for every entry first, so an entry whose texts had problems still
    // carries its number.
    for (int channel = 1; channel <= PlanChannelCount; ++channel)
        result.encoded[static_cast<std::size_t>(channel - 1)].channel = static_cast<std::uint8_t>(channel);
    ForEachPlanEntry([&](bool transmit, int channel) {
        // An empty `absent` function means every text is judged. A reason it returns is reported
        // in place of judging that text.
        if (absent) {
            if (QString why = absent(transmit, channel); !why.isEmpty()) {
                result.problems << why;
                return;
            }
        }
        const QString& text = plan.text(transmit, channel);
        if (const QString problem = FrequencyTextProblem(text); !problem.isEmpty()) {
            result.problems << QStringLiteral("channel %1 %2 frequency '%3' %4")
                                   .arg(channel)
                                   .arg(PlanDirection(transmit), text, problem);
            return;
        }
        // Only texts with no problem reach EncodeFrequency, which fills the entry's tx or rx
        // bytes.
        ChannelFrequencies& entry = result.encoded[static_cast<std::size_t>(channel - 1)];
        (transmit ? entry.tx : entry.rx) = EncodeFrequency(text);
    });
    return result;
}

FrequencyPlan PlanTexts(const EncodedPlan& plan)
{
    FrequencyPlan texts;
    // Index i holds channel i + 1. FrequencyText shows any bytes, whether packed decimal or not,
    // so received garbage stays visible.
    for (std::size_t i = 0; i < plan.size(); ++i) {
        texts.tx[i] = FrequencyText(plan[i].tx);
        texts.rx[i] = FrequencyText(plan[i].rx);
    }
    return texts;
}

std::vector<PlanDifference> ComparePlans(const EncodedPlan& expected, const EncodedPlan& holds)
{
    std::vector<PlanDifference> differences;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        for (bool transmit : {true, false}) {
            const FrequencyBytes& a = transmit ? expected[i].tx : expected[i].rx;
            const FrequencyBytes& b = transmit ? holds[i].tx : holds[i].rx;
            // Differences come in channel order, transmit before receive within each channel, each
            // giving both sides as text.
            if (a != b)
                differences.push_back({transmit, static_cast<int>(i) + 1, FrequencyText(a), FrequencyText(b)});
        }
    }
    return differences;
}

} // namespace radioset
