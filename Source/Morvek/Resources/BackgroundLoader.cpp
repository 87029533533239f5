#include <Morvek/Resources/BackgroundLoader.h>

#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/DiagnosticCapture.h>
#include <Morvek/Foundation/HiresTimer.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Resources/ResourceCache.h>

namespace Morvek
{

BackgroundLoader::BackgroundLoader(ResourceCache* owner) : owner_(owner) {}

BackgroundLoader::~BackgroundLoader()
{
    // The thread uses the queue, so it must end before the queue goes.
    Stop();
}

bool BackgroundLoader::IsReady(const BackgroundLoadItem& item)
{
    if (item.finishing_ || !item.dependencies_.Empty())
        return false;
    const AsyncLoadState state = item.resource_->GetAsyncLoadState();
    return state != ASYNC_STATE_QUEUED && state != ASYNC_STATE_LOADING;
}

bool BackgroundLoader::QueueResource(StringHash type, const String& name, bool sendEventOnFailure, Resource* caller)
{
    MutexLock lock(backgroundLoadMutex_);

    const BackgroundLoadKey key(type, StringHash(name));
    if (backgroundLoadQueue_.Contains(key))
        return false;

    SharedPtr<Resource> resource = owner_->CreateResource(type, name, sendEventOnFailure);
    if (!resource)
    {
        if (sendEventOnFailure && Thread::IsMainThread())
        {
            VariantMap& eventData = owner_->GetEventDataMap();
            eventData[UnknownResourceType::P_RESOURCETYPE] = static_cast<int>(type.Value());
            owner_->SendEvent(E_UNKNOWNRESOURCETYPE, eventData);
        }
        return false;
    }

    // Without a running thread nothing would ever load it, and a wait for it would never end.
    if (!IsStarted() && !Run())
        return false;

    BackgroundLoadItem& item = backgroundLoadQueue_[key];
    item.sendEventOnFailure_ = sendEventOnFailure;
    resource->SetName(name);
    resource->SetAsyncLoadState(ASYNC_STATE_QUEUED);
    item.resource_ = resource;

    if (caller)
    {
        const BackgroundLoadKey callerKey(caller->GetType(), caller->GetNameHash());
        auto callerItem = backgroundLoadQueue_.Find(callerKey);
        if (callerItem != backgroundLoadQueue_.End())
        {
            item.dependents_.Insert(callerKey);
            callerItem->second_.dependencies_.Insert(key);
        }
    }
    return true;
}

void BackgroundLoader::ThreadFunction()
{
    while (shouldRun_)
    {
        backgroundLoadMutex_.Acquire();
        BackgroundLoadItem* item = nullptr;
        BackgroundLoadKey key;
        for (auto it = backgroundLoadQueue_.Begin(); it != backgroundLoadQueue_.End(); ++it)
        {
            if (it->second_.resource_->GetAsyncLoadState() == ASYNC_STATE_QUEUED)
            {
                key = it->first_;
                item = &it->second_;
                break;
            }
        }
        if (!item)
        {
            backgroundLoadMutex_.Release();
            Platform::Sleep(5);
            continue;
        }
        // A queued or loading item never leaves the queue, and items are separate nodes, so it stays valid.
        Resource* resource = item->resource_.Get();
        backgroundLoadMutex_.Release();

        bool success = false;
        bool fileMissing = false;
        bool explained = false;
        String diagnostics;
        // Nothing may leave this thread by an exception: that would end the program. A loader that runs out
        // of memory (or throws for any other reason) fails its resource instead.
        SharedPtr<File> file;
        {
            // Told on the main thread, in order with the resource's events and into its captures.
            DiagnosticCapture loading;
            try
            {
                // A missing file is told when the item is finished, by the kind of resource asked for.
                file = owner_->GetFile(resource->GetName(), false);
                fileMissing = !file;
                if (file)
                {
                    resource->SetAsyncLoadState(ASYNC_STATE_LOADING);
                    success = resource->BeginLoad(*file);
                }
            }
            catch (...)
            {
                success = false;
            }
            explained = loading.HasReports();
            diagnostics = loading.TakeText();
        }

        backgroundLoadMutex_.Acquire();
        item->fileMissing_ = fileMissing;
        item->explained_ = explained;
        item->diagnostics_.Swap(diagnostics);
        for (const BackgroundLoadKey& dependentKey : item->dependents_)
        {
            auto dependent = backgroundLoadQueue_.Find(dependentKey);
            if (dependent != backgroundLoadQueue_.End())
                dependent->second_.dependencies_.Erase(key);
        }
        item->dependents_.Clear();
        resource->SetAsyncLoadState(success ? ASYNC_STATE_SUCCEEDED : ASYNC_STATE_FAILED);
        backgroundLoadMutex_.Release();
        file.Reset();
    }
}

void BackgroundLoader::WaitForResource(StringHash type, StringHash nameHash)
{
    const BackgroundLoadKey key(type, nameHash);
    BackgroundLoadItem* item = nullptr;
    {
        MutexLock lock(backgroundLoadMutex_);
        auto it = backgroundLoadQueue_.Find(key);
        if (it == backgroundLoadQueue_.End() || it->second_.finishing_)
            return;
        item = &it->second_;
    }

    // Only the main thread removes items, so the item stays while this thread waits here.
    for (;;)
    {
        {
            MutexLock lock(backgroundLoadMutex_);
            if (IsReady(*item))
            {
                item->finishing_ = true;
                break;
            }
        }
        Platform::Sleep(1);
    }
    FinishBackgroundLoading(key, *item);
}

void BackgroundLoader::FinishResources(int maxMs)
{
    if (!IsStarted())
        return;

    HiresTimer timer;
    const long long maxUSec = static_cast<long long>(maxMs) * 1000;
    MutexLock lock(backgroundLoadMutex_);

    auto it = backgroundLoadQueue_.Begin();
    while (it != backgroundLoadQueue_.End())
    {
        BackgroundLoadItem& item = it->second_;
        if (IsReady(item))
        {
            item.finishing_ = true;
            const BackgroundLoadKey key = it->first_;
            ++it;
            const bool hasNext = it != backgroundLoadQueue_.End();
            const BackgroundLoadKey nextKey = hasNext ? it->first_ : key;
            const unsigned removalsBefore = removals_;

            backgroundLoadMutex_.Release();
            FinishBackgroundLoading(key, item);
            backgroundLoadMutex_.Acquire();

            // The finished item went with one removal. When event handlers finished others as well, the
            // next item may be gone too: find it again, or start the walk over without it.
            if (!hasNext)
                it = backgroundLoadQueue_.End();
            else if (removals_ != removalsBefore + 1)
            {
                it = backgroundLoadQueue_.Find(nextKey);
                if (it == backgroundLoadQueue_.End())
                    it = backgroundLoadQueue_.Begin();
            }
        }
        else
            ++it;

        if (timer.GetUSec(false) >= maxUSec)
            break;
    }
}

unsigned BackgroundLoader::GetNumQueuedResources() const
{
    MutexLock lock(backgroundLoadMutex_);
    return backgroundLoadQueue_.Size();
}

void BackgroundLoader::FinishBackgroundLoading(const BackgroundLoadKey& key, BackgroundLoadItem& item)
{
    // Own the resource and the flag: the item leaves the queue before the events go out.
    SharedPtr<Resource> resource = item.resource_;
    const bool sendEventOnFailure = item.sendEventOnFailure_;
    const bool fileMissing = item.fileMissing_;
    String diagnostics;
    diagnostics.Swap(item.diagnostics_);

    bool explained = item.explained_;
    ReportDiagnostic(diagnostics);
    // A reason held back on the loader thread as told before counts as told in this thread's captures too.
    if (explained && diagnostics.Empty())
        NoteRepeatedDiagnostic();
    bool success = resource->GetAsyncLoadState() == ASYNC_STATE_SUCCEEDED;
    if (success)
    {
        DiagnosticCapture ending;
        success = resource->EndLoad();
        explained = explained || ending.HasReports();
    }
    resource->SetAsyncLoadState(ASYNC_STATE_DONE);
    if (!success && sendEventOnFailure)
    {
        if (fileMissing)
            owner_->ReportNotFound(resource->GetTypeName(), resource->GetName());
        else
            owner_->ReportLoadFailure(*resource, explained, false);
    }

    // Cached and out of the queue before any handler runs, so that a handler asking the cache for it
    // gets this very resource instead of finishing it again or loading the file a second time.
    if (success || owner_->GetReturnFailedResources())
        owner_->AddManualResource(resource);
    {
        MutexLock lock(backgroundLoadMutex_);
        backgroundLoadQueue_.Erase(key);
        ++removals_;
    }

    if (!success && sendEventOnFailure)
    {
        VariantMap& eventData = owner_->GetEventDataMap();
        eventData[LoadFailed::P_RESOURCENAME] = resource->GetName();
        owner_->SendEvent(E_LOADFAILED, eventData);
    }

    VariantMap& eventData = owner_->GetEventDataMap();
    eventData[ResourceBackgroundLoaded::P_RESOURCENAME] = resource->GetName();
    eventData[ResourceBackgroundLoaded::P_SUCCESS] = success;
    eventData[ResourceBackgroundLoaded::P_RESOURCE] = resource.Get();
    owner_->SendEvent(E_RESOURCEBACKGROUNDLOADED, eventData);
}

}
