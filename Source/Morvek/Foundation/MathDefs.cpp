#include <Morvek/Foundation/MathDefs.h>

#include <Morvek/Foundation/String.h>

#include <atomic>
#include <cstdint>

namespace Morvek
{

namespace
{

// Numbers go straight into one buffer: matrices and vectors are written in bulk when scenes are saved.
template <class T, unsigned (*Format)(char*, T)> String NumbersToString(const T* values, unsigned count)
{
    char buffer[16 * NUMBER_TEXT_CAPACITY];
    unsigned length = 0;
    String ret;
    for (unsigned i = 0; i < count; ++i)
    {
        if (length + NUMBER_TEXT_CAPACITY + 1 > sizeof buffer)
        {
            ret.Append(buffer, length);
            length = 0;
        }
        if (i)
            buffer[length++] = ' ';
        length += Format(buffer + length, values[i]);
    }
    ret.Append(buffer, length);
    return ret;
}

unsigned FormatFloatValue(char* buffer, float value) { return FormatFloat(buffer, value); }

}

String FloatsToString(const float* values, unsigned count)
{
    return NumbersToString<float, FormatFloatValue>(values, count);
}

String IntsToString(const int* values, unsigned count) { return NumbersToString<int, FormatInt>(values, count); }

// One seed for the whole process. Relaxed atomics keep concurrent callers free of data races
// without changing the plain read-advance-write sequence.
static std::atomic<unsigned> randomSeed{1};

void SetRandomSeed(unsigned seed) { randomSeed.store(seed, std::memory_order_relaxed); }

unsigned GetRandomSeed() { return randomSeed.load(std::memory_order_relaxed); }

int RandomInt()
{
    unsigned seed = randomSeed.load(std::memory_order_relaxed) * 214013u + 2531011u;
    randomSeed.store(seed, std::memory_order_relaxed);
    return static_cast<int>((seed >> 16) & 0x7fffu);
}

// The scaled forms round to nearest through the bias 16384. They compute in 64 bits: in 32 bits the
// product overflows for ranges beyond 65536 and the result leaves the range.
int RandomInt(int range)
{
    int64_t product = static_cast<int64_t>(RandomInt()) * (static_cast<int64_t>(range) - 1) + 16384;
    return static_cast<int>(product / 32767);
}

int RandomInt(int min, int max)
{
    int64_t span = static_cast<int64_t>(max) - static_cast<int64_t>(min) - 1;
    int64_t product = static_cast<int64_t>(RandomInt()) * span + 16384;
    return static_cast<int>(min + product / 32767);
}

float Random() { return static_cast<float>(RandomInt()) / 32768.0f; }

float Random(float range) { return static_cast<float>(RandomInt()) * range / 32767.0f; }

float Random(float min, float max) { return static_cast<float>(RandomInt()) * (max - min) / 32767.0f + min; }

float RandomStandardNormal()
{
    float value = 0.0f;
    for (int i = 0; i < 12; ++i)
        value += static_cast<float>(RandomInt()) / 32768.0f;
    return value - 6.0f;
}

float RandomNormal(float mean, float variance) { return RandomStandardNormal() * Sqrt(variance) + mean; }
}
