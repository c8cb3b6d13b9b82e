#pragma once
// Ordinary randomness (palettes, device id, disco choices) goes through one
// injectable generator; secrets use QRandomGenerator::system() directly.
#include <cstdint>
#include <memory>

class RandomSource {
public:
    virtual ~RandomSource() = default;
    // Uniform integer in [0, bound); 0 when bound <= 0.
    virtual int64_t bounded(int64_t bound) = 0;
    // Uniform real in [0, 1).
    virtual double unit() = 0;
};

RandomSource &zelvaneRandom();
void zelvaneInstallRandom(std::unique_ptr<RandomSource> random);
