// SPDX-License-Identifier: Apache-2.0
#include "window/form/factory_commands.h"

#include "core/protocol/requests.h"
#include "window/form/form1.h"
#include "window/form/transmit.h"

namespace radioset {

void StartCarrierTest(TForm1& f)
{
    SendRequest(f, CarrierTestRequest());
}

void StartZeroOneTest(TForm1& f)
{
    SendRequest(f, ZeroOneTestRequest());
}

void StartRxTest(TForm1& f)
{
    SendRequest(f, RxTestRequest());
    // From now on every received byte is a signal-strength sample worth
    // seeing, until the program ends (stopping the test does not end it).
    f.RssiDumpOn = true;
}

void StopTest(TForm1& f)
{
    SendRequest(f, StopTestRequest());
}

void TrimUpFine(TForm1& f)
{
    SendRequest(f, TrimUpFineRequest());
}

void TrimDownFine(TForm1& f)
{
    SendRequest(f, TrimDownFineRequest());
}

void TrimUpCoarse(TForm1& f)
{
    SendRequest(f, TrimUpCoarseRequest());
}

void TrimDownCoarse(TForm1& f)
{
    SendRequest(f, TrimDownCoarseRequest());
}

} // namespace radioset
