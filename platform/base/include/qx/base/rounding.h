#pragma once

namespace qx::base {

// The one money rounding rule of the system: the value is first taken to 15
// significant digits (as the database engine's float-to-decimal conversion does),
// then rounded half away from zero to the given number of decimals.
// roundToDecimals(1.005, 2) == 1.01, roundToDecimals(-2.675, 2) == -2.68.
double roundToDecimals(double value, int decimals);

// Rounds half away from zero to a whole number, after the same 15-digit step.
double roundHalfAway(double value);

}  // namespace qx::base
