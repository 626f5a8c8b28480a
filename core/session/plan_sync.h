// SPDX-License-Identifier: Apache-2.0
#pragma once

// Reading and writing the module's whole plan over a session, channel by
// channel, each request waiting for its own answer. The Failure a request
// throws names its channel.

#include "core/plan/plan_format.h"

#include <functional>

namespace radioset {

class ModuleSession;

// `progress` is called with each channel before its request goes out.
EncodedPlan ReadPlanFromModule(ModuleSession& session, const std::function<void(int channel)>& progress = {});
void WritePlanToModule(ModuleSession& session, const EncodedPlan& plan,
                       const std::function<void(int channel)>& progress = {});

} // namespace radioset
