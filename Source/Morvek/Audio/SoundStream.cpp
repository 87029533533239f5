/*
 * Keeps the sample format a stream reports and derives bytes per frame, from 1 for 8-bit mono to 4
 * for 16-bit stereo.
 */
#include <Morvek/Audio/SoundStream.h>

namespace Morvek
{

SoundStream::~SoundStream() = default;

void SoundStream::SetSampleFormat(unsigned frequency, bool sixteenBit, bool stereo)
{
    frequency_ = frequency;
    sixteenBit_ = sixteenBit;
    stereo_ = stereo;
}

unsigned SoundStream::GetSampleSize() const { return (sixteenBit_ ? 2u : 1u) * (stereo_ ? 2u : 1u); }

}
