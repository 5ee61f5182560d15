#include "Classes/Particle.h"

// life and size belong to the owning system's Reset; zero keeps them defined until then.
Particle::Particle() : life(0), size(0) {}
