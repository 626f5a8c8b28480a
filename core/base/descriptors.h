// SPDX-License-Identifier: Apache-2.0
#pragma once

// The process's descriptors: how many it may have, how many it has, and
// which one the system would hand out next. A program that serves many
// ports or peers at once keeps within them instead of failing half-way.

#include <QtGlobal>

#include <cstddef>

namespace radioset {

// The soft limit on descriptors; 0 when the system sets none that can be
// read.
std::size_t DescriptorLimit();

// Raises the soft limit to the hard one, which is what the administrator
// allows; a program that never needs more than the default does not call it.
void RaiseDescriptorLimit();

// Descriptors open in this process now.
std::size_t OpenDescriptors();

// The descriptor the next accept() or open() would get: the lowest free
// one, found by duplicating `open` there and closing the copy; -1 when none
// is free.
qintptr LowestFreeDescriptor(qintptr open);

void CloseDescriptor(qintptr descriptor);

// Whether standard error is a terminal, where a program may redraw a line.
bool StandardErrorIsTerminal();

// A write to a pipe whose reader went away fails (EPIPE) instead of ending
// the program, so that the failure can be told.
void IgnoreBrokenPipes();

} // namespace radioset
