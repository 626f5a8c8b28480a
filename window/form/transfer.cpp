// SPDX-License-Identifier: Apache-2.0
#include "window/form/transfer.h"

#include "core/plan/codec.h"
#include "core/protocol/decoder.h"
#include "core/protocol/requests.h"
#include "core/comm/comm_device.h"
#include "window/form/channel_edits.h"
#include "window/form/form1.h"
#include "window/form/transmit.h"

#include <QGroupBox>
#include <QLineEdit>

#include <algorithm>
#include <array>

namespace radioset {

namespace {

// The value a counter takes once its sequence has passed the last channel
// of a half.
bool IsStopValue(std::uint8_t channel)
{
    return channel == 17 || channel == 33;
}

} // namespace

void RequestChannelFrequency(TForm1& f, std::uint8_t channel)
{
    SendRequest(f, ReadFrequencyRequest(channel));
}

bool SendChannelFrequency(TForm1& f, std::uint8_t channel)
{
    const auto [txText, rxText] = ChannelFrequencyTexts(f, channel);
    if (!CheckChannelFrequency(f, channel, txText, rxText))
        return false;

    // Encoded from the value the text means, so every accepted spelling
    // fills all four bytes of its field with the frequency it names.
    const Request request = SetFrequencyRequest({channel, EncodeFrequency(txText), EncodeFrequency(rxText)});
    const bool sent = f.ZelCommDevice1->Active();
    SendRequest(f, request);
    // Shown even when the port was closed and nothing went out.
    f.StatusBar1->SetPanelText(2, QStringLiteral("设置第%1信道频率").arg(channel));
    return sent;
}

void StartFrequencyRead(TForm1& f, int firstChannel)
{
    QGroupBox* group = ChannelGroup(f, firstChannel);
    for (QLineEdit* edit : group->findChildren<QLineEdit*>()) {
        if (edit->objectName().contains(QStringLiteral("Edit")))
            edit->clear();
    }
    f.NextReadChannel = static_cast<std::uint8_t>(firstChannel);
    RequestChannelFrequency(f, f.NextReadChannel);
}

void StartFrequencyWrite(TForm1& f, int firstChannel)
{
    f.NextWriteChannel = static_cast<std::uint8_t>(firstChannel);
    // Set only once the channel is on its way: a write whose channel could
    // not be sent is over, so that a later acknowledgement of some other
    // command cannot carry on with the channels after it.
    f.BulkWriteActive = false;
    f.BulkWriteActive = SendChannelFrequency(f, f.NextWriteChannel);
}

void HandleReply(TForm1& f, const FrequencyReply& reply)
{
    // A reply too short to hold both frequencies shows nothing: the bytes
    // after its end belong to no frame. It still answers the request, so the
    // read goes on and the channel's edits stay as the Read button left them.
    if (reply.entry) {
        std::array<std::uint8_t, 8> both{};
        std::copy(reply.entry->tx.begin(), reply.entry->tx.end(), both.begin());
        std::copy(reply.entry->rx.begin(), reply.entry->rx.end(), both.begin() + 4);
        ShowChannelFrequency(f, reply.entry->channel, both);
    }
    AdvanceFrequencyRead(f);
}

void HandleReply(TForm1& f, const FrequencySetAck&)
{
    if (f.BulkWriteActive)
        AdvanceFrequencyWrite(f);
}

void AdvanceFrequencyRead(TForm1& f)
{
    // No flag marks a read as running: any reply moves the counter on, so a
    // reply nobody asked for still fetches the next channel, and a second
    // reply in flight carries the read past the end of its half.
    ++f.NextReadChannel;
    if (!IsStopValue(f.NextReadChannel))
        RequestChannelFrequency(f, f.NextReadChannel);
}

void AdvanceFrequencyWrite(TForm1& f)
{
    ++f.NextWriteChannel;
    f.BulkWriteActive = false;
    if (!IsStopValue(f.NextWriteChannel))
        f.BulkWriteActive = SendChannelFrequency(f, f.NextWriteChannel);
}

} // namespace radioset
