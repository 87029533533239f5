#include <Morvek/Foundation/RefCounted.h>

namespace Morvek
{

RefCount* NewRefCount(int refs, int weakRefs)
{
    RefCount* refCount = new RefCount();
    refCount->refs_ = refs;
    refCount->weakRefs_ = weakRefs;
    return refCount;
}

void DeleteRefCount(RefCount* refCount) { delete refCount; }

RefCounted::RefCounted() : refCount_(new RefCount())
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
