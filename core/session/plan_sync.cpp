// SPDX-License-Identifier: Apache-2.0
#include "core/session/plan_sync.h"

#include "core/session/session.h"

namespace radioset {

namespace {

Response RequestChannel(ModuleSession& session, const Request& request, const QString& what, int channel)
{
    // Only a Failure gets the channel; it is caught by reference and rethrown as the same object,
    // so the fields it already has are kept. Other exceptions pass through untouched.
    try {
        return session.request(request, what);
    } catch (Failure& failure) {
        failure.channel = channel;
        throw;
    }
}

} // namespace

EncodedPlan ReadPlanFromModule(ModuleSession& session, const std::function<void(int channel)>& progress)
{
    // Every entry is filled, channel n at index n-1, before the plan is returned.
    EncodedPlan plan{};
    for (int channel = 1; channel <= PlanChannelCount; ++channel) {
        if (progress)
            progress(channel);
        const Response answer = RequestChannel(session, ReadFrequencyRequest(static_cast<std::uint8_t>(channel)),
                                               QStringLiteral("read channel %1 frequencies").arg(channel), channel);
        // Answers() took only a reply with this channel and both frequencies.
        plan[static_cast<std::size_t>(channel - 1)] = *std::get<FrequencyReply>(answer).entry;
    }
    return plan;
}

void WritePlanToModule(ModuleSession& session, const EncodedPlan& plan, const std::function<void(int channel)>& progress)
{
    for (int channel = 1; channel <= PlanChannelCount; ++channel) {
        if (progress)
            progress(channel);
        // A copy is taken, so the caller's plan is untouched, and the channel number comes from
        // the position, whatever the entry held.
        ChannelFrequencies entry = plan[static_cast<std::size_t>(channel - 1)];
        entry.channel = static_cast<std::uint8_t>(channel);
        RequestChannel(session, SetFrequencyRequest(entry), QStringLiteral("write channel %1 frequencies").arg(channel),
                       channel);
    }
}

} // namespace radioset
