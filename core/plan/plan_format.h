// SPDX-License-Identifier: Apache-2.0
#pragma once

// The frequency plan: 32 channels of transmit and receive texts, and its
// INI layout, shared by the window's Save/Read config and radioset-cli. A
// company entry comes first, then sections TX and RX with keys TX<n>/RX<n>;
// a load asks for "Tx"/"Rx" (names compare without case) and puts "000000"
// where the file names no frequency.

#include "core/plan/codec.h"
#include "core/protocol/channel_frame.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace radioset {

class IniDocument;

inline constexpr int PlanChannelCount = 32;

// Not a frequency on purpose: writing a plan stops at such a channel with
// the range message instead of sending something the operator never chose.
inline const QString MissingPlanFrequency = QStringLiteral("000000");

// The plan as texts, channel n at index n - 1.
struct FrequencyPlan {
    std::array<QString, PlanChannelCount> tx;
    std::array<QString, PlanChannelCount> rx;

    QString& text(bool transmit, int channel) { return (transmit ? tx : rx)[static_cast<std::size_t>(channel - 1)]; }
    const QString& text(bool transmit, int channel) const
    {
        return (transmit ? tx : rx)[static_cast<std::size_t>(channel - 1)];
    }
    friend bool operator==(const FrequencyPlan&, const FrequencyPlan&) = default;
};

// The plan as the module stores it, channel n at index n - 1.
using EncodedPlan = std::array<ChannelFrequencies, PlanChannelCount>;

// The section a save writes each direction into ("TX", "RX"), and its name
// in messages ("transmit", "receive").
QString PlanSectionName(bool transmit);
QString PlanDirection(bool transmit);

// Visits the 64 plan texts in the order a save writes them: channels 1..16
// (transmit, then receive), then channels 17..32 likewise.
void ForEachPlanEntry(const std::function<void(bool transmit, int channel)>& visit);

// Writes the company entry and every non-empty text from `text`. An empty
// text writes nothing, so a key already in the document keeps its older
// value.
void WritePlanEntries(IniDocument& ini, const std::function<QString(bool transmit, int channel)>& text);

// The text a load gives for one channel and direction.
QString ReadPlanEntry(const IniDocument& ini, bool transmit, int channel);

// The whole plan in and out of an INI document, by the rules above.
FrequencyPlan ReadPlan(const IniDocument& ini);
void WritePlan(IniDocument& ini, const FrequencyPlan& plan);

// Why a text is no frequency the wire can carry, as the end of a sentence
// about it ("is not a number", "is outside 100 to 999.99999 MHz", "is finer
// than 10 Hz"); empty for a text that is one.
QString FrequencyTextProblem(const QString& text);

// Judges every text before any is encoded: a plan that goes to the module
// goes whole or not at all. `problems` names each text that is no
// frequency the wire can carry ("channel 3 transmit frequency '1000' is
// outside 100 to 999.99999 MHz"); `encoded` is complete only when it is
// empty. `absent`, when given, says of a text the file did not hold why it
// is missing ("TX3 missing in [TX]"), and that is its problem instead: the
// "000000" a load puts there means nothing to the operator.
struct PlanEncoding {
    EncodedPlan encoded{};
    QStringList problems;
};
PlanEncoding EncodePlan(const FrequencyPlan& plan,
                        const std::function<QString(bool transmit, int channel)>& absent = {});

// The texts the window shows for a plan read from the module.
FrequencyPlan PlanTexts(const EncodedPlan& plan);

// A frequency the module holds other than the plan's.
struct PlanDifference {
    bool transmit = true;
    int channel = 0;
    QString expected; // as a plan file writes it
    QString found;
};
// Every frequency that differs, in channel order, transmit before receive;
// empty when the two agree.
std::vector<PlanDifference> ComparePlans(const EncodedPlan& expected, const EncodedPlan& holds);

} // namespace radioset
