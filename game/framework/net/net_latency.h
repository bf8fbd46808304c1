// How late a server's packet reached a client, in 1/30 s: the client's clock less the connection's
// time base less the server's stamp (all in microseconds of the machine-wide steady clock), and
// the warning a value out of range gives (empty when it is in range).
#pragma once

#include <cstdint>
#include <string>

std::uint64_t netClockMicros();
float latency30(std::uint64_t clientClock, std::int64_t timeBase, std::uint64_t serverStamp) noexcept;
std::string latencyWarning(float latency, int frameID);
