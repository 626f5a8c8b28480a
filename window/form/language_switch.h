// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace radioset {

class TForm1;

// Stores the window's language (0 Simplified Chinese, 1 Traditional
// Chinese, 2 English), switches the translations of the texts outside the
// table to it, and writes every localized caption of the window again.
void ApplyLanguage(TForm1& form, int index);

} // namespace radioset
