// Random helpers over the C library's rand(), which the show seeds once at set-up.
// Each random helper calls rand() exactly once, so a seed reproduces every burst.
#pragma once

// A float in [0, 1]; 1 itself can occur (rand() near 2^31 rounds up as a float).
float UnitRandom();

// min + u * (max - min): both ends included; min > max runs downwards.
float Random(float min, float max);

// An int in [min, max]; max comes out a little less often than the others.
int RandomInt(int min, int max);

// True about `percent` times in 100; never for 0.
bool PercentChance(float percent);

// a when a < b, otherwise b.
float Min(float a, float b);
