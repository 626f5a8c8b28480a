// SPDX-License-Identifier: Apache-2.0
// The precompiled header sets are built with this file; it has no code.
