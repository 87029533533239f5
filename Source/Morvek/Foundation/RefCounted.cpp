#include <Morvek/Foundation/RefCounted.h>

#include <Morvek/Foundation/HugePagePool.h>

#include <new>

namespace Morvek
{

namespace
{

/// Every shared object has a count block: building a scene of a hundred thousand nodes would otherwise make as
/// many small heap allocations, each with its allocator overhead and its share of fresh pages.
HugePagePool& GetRefCountPool()
{
    // Never destroyed: weak pointers may keep blocks beyond the static objects.
    static HugePagePool* pool = new HugePagePool(sizeof(RefCount));
    return *pool;
}

RefCount* AllocateRefCount()
{
    void* memory = HugePagePool::USED ? GetRefCountPool().Allocate() : ::operator new(sizeof(RefCount));
    return ::new (memory) RefCount();
}

}

RefCount* NewRefCount(int refs, int weakRefs)
{
    RefCount* refCount = AllocateRefCount();
    refCount->refs_ = refs;
    refCount->weakRefs_ = weakRefs;
    return refCount;
}

void DeleteRefCount(RefCount* refCount)
{
    if (!refCount)
        return;
    refCount->~RefCount();
    if (HugePagePool::USED)
        GetRefCountPool().Free(refCount);
    else
        ::operator delete(refCount);
}

RefCounted::RefCounted() : refCount_(AllocateRefCount())
{
    // The object's own weak reference keeps the block alive as long as the object.
    ++refCount_->weakRefs_;
}

RefCounted::~RefCounted()
{
    assert(refCount_);
    assert(refCount_->refs_ == 0);
    assert(refCount_->weakRefs_ > 0);

    refCount_->refs_ = -1;
    if (--refCount_->weakRefs_ == 0)
        DeleteRefCount(refCount_);
    refCount_ = nullptr;
}

}
