/*
 * Tests FileWatcher in setups where StartWatching is expected to fail, and the resource cache's
 * automatic reloading on top of that. A watcher built with or without a FileSystem subsystem keeps
 * its default path and flag, and GetNextChange never reports a change or writes its argument. The
 * last test counts E_FILECHANGED events through a small Object subscriber while frames pass, then
 * confirms that ReloadResource still picks up the new file content.
 */
#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/CoreEvents.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Foundation/ResourceEvents.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/FileWatcher.h>
#include <Morvek/Resources/ResourceCache.h>
#include <Morvek/Resources/XMLFile.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

using namespace Morvek;

TEST(FileWatcher, NewWatcherHasNoChangeAndLeavesDestAlone)
{
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(new FileSystem(context));
    SharedPtr<FileWatcher> watcher(new FileWatcher(context));
    EXPECT_EQ(watcher->GetType(), StringHash("FileWatcher"));
    // The default delay is one second.
    EXPECT_FLOAT_EQ(watcher->GetDelay(), 1.0f);

    String dest("untouched");
    EXPECT_FALSE(watcher->GetNextChange(dest));
    EXPECT_EQ(dest, "untouched");

    // Even with no delay, a watcher that never started has nothing to report.
    watcher->SetDelay(0.0f);
    EXPECT_FALSE(watcher->GetNextChange(dest));
    EXPECT_EQ(dest, "untouched");
}

TEST(FileWatcher, StartWatchingFailsAndReportsNoChangeAfterFilesChange)
{
    MorvekTest::TempDirectory dir;
    dir.WriteFile("Data/a.txt", "one");

    struct Case
    {
        bool withFileSystem;
        bool watchSubDirs;
    };
    // Every combination of with or without FileSystem and with or without subdirectories.
    const Case cases[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    for (const Case& c : cases)
    {
        SharedPtr<Context> context(new Context());
        if (c.withFileSystem)
            context->RegisterSubsystem(new FileSystem(context));
        SharedPtr<FileWatcher> watcher(new FileWatcher(context));
        watcher->SetDelay(0.0f);

        EXPECT_FALSE(watcher->StartWatching(String(dir.Path().c_str()), c.watchSubDirs));
        // Nothing started: the path stays empty and the flag unchanged, and no thread runs.
        EXPECT_TRUE(watcher->GetPath().Empty());
        EXPECT_FALSE(watcher->GetWatchSubDirs());
        EXPECT_FALSE(watcher->IsStarted());

        dir.WriteFile("Data/a.txt", "two");
        dir.WriteFile("Data/b.txt", "new");
        // Files change and time passes beyond the zero delay, yet no change is queued.
        Platform::Sleep(2);
        String dest;
        EXPECT_FALSE(watcher->GetNextChange(dest));
        EXPECT_TRUE(dest.Empty());

        // Stopping with nothing running is harmless, also twice.
        watcher->StopWatching();
        watcher->StopWatching();
        EXPECT_FALSE(watcher->GetNextChange(dest));
    }
}

namespace
{

class FileChangedCounter : public Object
{
    MORVEK_OBJECT(FileChangedCounter, Object);

public:
    explicit FileChangedCounter(Context* context) : Object(context)
    {
        // The subscription is made in the constructor, so every E_FILECHANGED sent while the
        // object lives is counted. count_ is public so the test can read it.
        SubscribeToEvent(E_FILECHANGED, MORVEK_HANDLER(FileChangedCounter, HandleFileChanged));
    }

    int count_ = 0;

private:
    void HandleFileChanged(StringHash, VariantMap&) { ++count_; }
};

}

// Automatic reloading creates watchers for the cache's directories; with no directory watching
// here, modified files never reach "FileChanged" while reloading on request still works.
TEST(FileWatcher, CacheWithAutoReloadSendsNoFileChangedAndStillReloadsOnRequest)
{
    MorvekTest::TempDirectory dir;
    dir.WriteFile("Data/doc.xml", "<a/>");
    dir.WriteFile("Extra/other.xml", "<b/>");

    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(new FileSystem(context));
    ResourceCache* cache = new ResourceCache(context);
    context->RegisterSubsystem(cache);
    RegisterResourceLibrary(context);
    const String root(dir.Path().c_str());
    ASSERT_TRUE(cache->AddResourceDir(root + "/Data"));

    SharedPtr<FileChangedCounter> counter(new FileChangedCounter(context));
    cache->SetAutoReloadResources(true);
    EXPECT_TRUE(cache->GetAutoReloadResources());
    // A directory added while reloading is on gets its own watcher; removing it again is harmless.
    ASSERT_TRUE(cache->AddResourceDir(root + "/Extra"));

    XMLFile* doc = cache->GetResource<XMLFile>("doc.xml");
    ASSERT_TRUE(doc);
    dir.WriteFile("Data/doc.xml", "<changed/>");
    VariantMap frameData;
    // Three frame-begin events give any reload handling a chance to run; the count stays 0 and the
    // loaded document keeps its old root.
    for (int frame = 0; frame < 3; ++frame)
        counter->SendEvent(E_BEGINFRAME, frameData);
    EXPECT_EQ(counter->count_, 0);
    EXPECT_EQ(doc->GetRoot().GetName(), "a");

    cache->RemoveResourceDir(root + "/Extra");
    // ReloadResource reads the file again on request without any watcher, so the new root appears.
    cache->ReloadResource(doc);
    EXPECT_EQ(doc->GetRoot().GetName(), "changed");

    cache->SetAutoReloadResources(false);
    EXPECT_FALSE(cache->GetAutoReloadResources());
    // With automatic reloading off, another frame still produces no event.
    counter->SendEvent(E_BEGINFRAME, frameData);
    EXPECT_EQ(counter->count_, 0);
}
