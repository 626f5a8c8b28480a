// SPDX-License-Identifier: Apache-2.0
#pragma once

// The ways a simulated module can misbehave, and what each makes of a
// reply: which bytes go on the line, and when.

#include <QByteArray>

namespace radioset {

class ModuleNoise;

enum class ModuleFault {
    None,
    Silent,        // hears everything, answers nothing
    WrongChecksum, // answers with the checksum's low byte off by one
    Garbage,       // answers with noise of the reply's length
    Split,         // sends each reply in two halves with a long gap between
    Merged,        // sends an acknowledgement right behind each reply, no gap
    CutShort,      // sends the first half of each reply, then falls silent
};

// Longer than any package gap, so the halves of a split reply arrive as two
// packages.
inline constexpr int SplitGapMs = 150;

struct FaultyReply {
    // What goes on the line at once; then, SplitGapMs later, `later`.
    QByteArray now;
    QByteArray later;
    // Both parts together, as the module meant to send them.
    QByteArray whole() const { return now + later; }
};

FaultyReply ApplyFault(ModuleFault fault, const QByteArray& reply, ModuleNoise& noise);

} // namespace radioset
