#pragma once

// The reply and event codes of speech-dispatcher's protocol (SSIP) that the client
// acts on; every other code is read only as success (2xx) or failure.
namespace Ssip {

inline constexpr int MessageQueued = 225;
inline constexpr int ReceivingData = 230;

inline constexpr int EventBegin = 701;
inline constexpr int EventEnd = 702;
inline constexpr int EventCancel = 703;

} // namespace Ssip
