// Sample data produced on demand.
#pragma once

#include <Morvek/Foundation/RefCounted.h>

namespace Morvek
{

/// Producer of interleaved sample data in a fixed format. A playing SoundSource asks it, before each mixing
/// pass, for the bytes the pass needs; the calls come from the audio device's thread while the Audio mutex is
/// held, and a stream is never shared between sources.
class SoundStream : public RefCounted
{
public:
    SoundStream() = default;
    ~SoundStream() override;

    /// Write up to size bytes of samples at dest (2-byte aligned for 16-bit data) and return the number written.
    /// Bytes past the returned count are left untouched.
    virtual unsigned FillBuffer(signed char* dest, unsigned size) = 0;

    void SetSampleFormat(unsigned frequency, bool sixteenBit, bool stereo);
    /// When the data runs out, produce nothing more instead of starting over.
    void SetStopAtEnd(bool enable) { stopAtEnd_ = enable; }

    /// Bytes per frame: 1, 2 or 4.
    unsigned GetSampleSize() const;
    /// Frames per second, as a float.
    float GetFrequency() const { return (float)frequency_; }
    unsigned GetIntFrequency() const { return frequency_; }
    bool GetStopAtEnd() const { return stopAtEnd_; }
    bool IsSixteenBit() const { return sixteenBit_; }
    bool IsStereo() const { return stereo_; }

private:
    unsigned frequency_ = 44100;
    bool stopAtEnd_ = false;
    bool sixteenBit_ = false;
    bool stereo_ = false;
};

}
