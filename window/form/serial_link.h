// SPDX-License-Identifier: Apache-2.0
#pragma once

namespace radioset {

class ECommError;
class TForm1;

// Closes the port and shows "Open" on Button1.
void ClosePort(TForm1& form);

// Applies the four line-setting lists (by selected index; a list with no
// selection keeps its setting) and opens the port. Success shows "Closed"
// on Button1; failure shows "错误类型: " and the serial layer's reason and
// leaves the port closed. Callers that need the outcome read Active().
// A network port finishes opening later, through PortOpened or
// PortOpenFailed, with the same effects; the window meanwhile goes on.
void OpenPortFromSettings(TForm1& form);
void PortOpened(TForm1& form);
void PortOpenFailed(TForm1& form, const ECommError& failure);

// Whether a request can be sent: the port is open, or opening, in which
// case the request goes out once it is open.
bool PortReady(const TForm1& form);

} // namespace radioset
