// The effects' angle table: 4500 sines of tenths of a degree (entry i = sin(i / 10 degrees)), the
// cosine of i read as entry i + 900. Filled once, at the first read (an emitter's construction
// reads it), then read only. Angles outside 0..360 degrees are wrapped into that turn before the table is
// read.
#pragma once

constexpr int E_ANGLE_TABLE_SIZE = 4500;

void fillAngleTable();
const float* angleTable() noexcept;
// Tenths of a degree.
float angleSin(int tenths) noexcept;
float angleCos(int tenths) noexcept;
