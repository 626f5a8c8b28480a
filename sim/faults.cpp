// SPDX-License-Identifier: Apache-2.0
#include "sim/faults.h"

#include "core/protocol/commands.h"
#include "sim/noise.h"

namespace radioset {

FaultyReply ApplyFault(ModuleFault fault, const QByteArray& reply, ModuleNoise& noise)
{
    QByteArray bytes = reply;
    // Silent, or an empty reply, puts nothing on the line in either part.
    if (fault == ModuleFault::Silent || bytes.isEmpty())
        return {};
    if (fault == ModuleFault::WrongChecksum)
        bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] + 1);
    if (fault == ModuleFault::Garbage) {
        for (char& c : bytes)
            c = static_cast<char>(noise.garbage());
    }
    if (fault == ModuleFault::Merged)
        bytes += MakeFrame(RspCmdOk, {});
    if (fault == ModuleFault::CutShort)
        return {bytes.left(bytes.size() / 2), {}};
    // A one-byte reply cannot be split, so it goes whole through the last return; a 7-byte one
    // goes as 3 then 4.
    if (fault == ModuleFault::Split && bytes.size() > 1)
        return {bytes.left(bytes.size() / 2), bytes.mid(bytes.size() / 2)};
    return {bytes, {}};
}

} // namespace radioset
