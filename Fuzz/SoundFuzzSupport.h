// What the sound fuzz targets share: an engine context with audio but no device, and a short mix of a sound.
#pragma once

#include <Morvek/Audio/Audio.h>
#include <Morvek/Audio/Sound.h>
#include <Morvek/Audio/SoundSource.h>
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/ReportFailure.h>
#include <Morvek/Foundation/Thread.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Scene/Node.h>
#include <Morvek/Scene/Scene.h>

#include <cstdint>

namespace SoundFuzz
{

/// One context for the whole run, with a scene whose node plays what a target loaded.
struct Engine
{
    Engine()
    {
        Morvek::Thread::SetMainThread();
        context_ = new Morvek::Context();
        context_->AddRef();
        Morvek::RegisterSceneLibrary(context_);
        context_->RegisterSubsystem(new Morvek::FileSystem(context_));
        context_->RegisterSubsystem(new Morvek::ResourceCache(context_));
        context_->RegisterSubsystem(new Morvek::Audio(context_));
        scene_ = new Morvek::Scene(context_);
        source_ = scene_->CreateChild()->CreateComponent<Morvek::SoundSource>();
        // Load failures report their reasons; the fuzzer's output should not drown in them.
        capture_ = new Morvek::DiagnosticCapture();
    }

    /// Play the sound at a rate and for an output format picked by the selector, for a few mixing passes, then
    /// stop; the mixers must stay within the data whatever its format and loop range.
    void Mix(Morvek::Sound* sound, uint8_t selector)
    {
        static const float rates[] = {0.0f, 1.0f, 11025.0f, 44100.0f, 96000.0f, 535232.0f};
        source_->Play(sound, rates[selector % 6]);
        const bool stereo = (selector & 8) != 0;
        const bool interpolation = (selector & 16) != 0;
        for (int pass = 0; pass < 4 && source_->IsPlaying(); ++pass)
        {
            int32_t clip[512 * 2] = {};
            source_->MixInto(clip, 512, 44100, stereo, interpolation);
        }
        source_->Stop();
        source_->Play(nullptr);
        capture_->TakeText();
    }

    /// Drop what the input reported, and forget it, so that the new texts of every input do not pile up.
    void DropReports()
    {
        capture_->TakeText();
        Morvek::ForgetReportedFailures();
    }

    Morvek::Context* context_;
    Morvek::SharedPtr<Morvek::Scene> scene_;
    Morvek::SoundSource* source_;
    Morvek::DiagnosticCapture* capture_;
};

}
