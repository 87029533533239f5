#include <Morvek/Foundation/Context.h>
#include <Morvek/Foundation/Platform.h>
#include <Morvek/Resources/FileSystem.h>
#include <Morvek/Resources/FileWatcher.h>

#include <Common/TempDirectory.h>

#include <gtest/gtest.h>

using namespace Morvek;

TEST(FileWatcher, NewWatcherHasNoChangeAndLeavesDestAlone)
{
    SharedPtr<Context> context(new Context());
    context->RegisterSubsystem(new FileSystem(context));
    SharedPtr<FileWatcher> watcher(new FileWatcher(context));
    EXPECT_EQ(watcher->GetType(), StringHash("FileWatcher"));
    EXPECT_FLOAT_EQ(watcher->GetDelay(), 1.0f);

    String dest("untouched");
    EXPECT_FALSE(watcher->GetNextChange(dest));
    EXPECT_EQ(dest, "untouched");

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
