// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace radioset {

class TForm1;

// Save config... / Read config...: the plan of all 32 channels to and from
// an INI file the operator chooses. Read config takes a file whose name
// ends in .csv as a spreadsheet's table of channels instead.
void SavePlan(TForm1& form);
void LoadPlan(TForm1& form);

} // namespace radioset
