#pragma once

// The drive range in dB; the normalised drive d is the drive over its maximum.
inline constexpr float kMaxDriveDb = 30.0f;

// d, limited to 0..1.
inline float normalisedDrive (float driveDb) noexcept
{
    const float d = driveDb / kMaxDriveDb;
    return d < 0.0f ? 0.0f : (d > 1.0f ? 1.0f : d);
}
