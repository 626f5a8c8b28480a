// SPDX-License-Identifier: Apache-2.0
// The tests' precompiled headers are built with this file; it has no code.
