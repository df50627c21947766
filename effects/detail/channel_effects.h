// The Channel effects: Set Channels, Shift Channels and Channel Mixer.
#pragma once

namespace qv::effects::detail {

// In this order: Set Channels, Shift Channels, Channel Mixer.
void registerChannelEffects();

} // namespace qv::effects::detail
