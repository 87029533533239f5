/*
 * Exercises Variant, a tagged value that holds one of a fixed set of kinds, through gtest: how
 * each kind is built and named, typed getters that return a kind's default instead of converting,
 * exact equality with its one-sided pointer rule, IsZero, text round trips through ToString and
 * FromString, and copy, move and self-assignment. SampleOfEveryKind builds one non-default value
 * per kind in type-number order, so sample[i] has type i, and several tests walk that vector by
 * index. Counted records its destruction so the Ptr tests can see when a weakly held target dies.
 * The tests share no state except a function-local static int whose address serves as a void
 * pointer.
 */
#include <Morvek/Foundation/StringUtils.h>
#include <Morvek/Foundation/Variant.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Morvek;

namespace
{

// RefCounted subclass whose destructor adds one to an optional caller-owned counter, so a test can
// see the exact moment the last strong reference lets the object go.
class Counted : public RefCounted
{
public:
    // The default null pointer means no counting, which suits stack objects handed to
    // SampleOfEveryKind only for their address.
    explicit Counted(int* destroyed = nullptr) : destroyed_(destroyed) {}
    ~Counted() override
    {
        // Without this check, objects built without a counter would write through a null pointer
        // when destroyed.
        if (destroyed_)
            ++*destroyed_;
    }

private:
    // Not owned; the counter must outlive the object because the destructor writes to it.
    int* destroyed_;
};

// Pushes the bytes in list order, so {1, 2, 3} gives a three-byte buffer; an empty list gives an
// empty buffer, which must equal a default-constructed PODVector.
PODVector<unsigned char> MakeBuffer(std::initializer_list<unsigned char> bytes)
{
    PODVector<unsigned char> buffer;
    for (unsigned char byte : bytes)
        buffer.Push(byte);
    return buffer;
}

/// One variant of every kind holding a value other than its default.
std::vector<Variant> SampleOfEveryKind(Counted* object)
{
    // The map and vector are filled first and copied into the result later, so their kinds are
    // non-empty and IsZero is false for them.
    VariantMap map;
    map["a"] = 1;
    VariantVector vector;
    vector.Push(Variant("x"));
    // The order of the emplace_back calls below must match the VariantType numbering;
    // EveryKindHasItsNumberAndName checks sample[i].GetType() == i, and
    // TextFormsReadBackToTheSameValue indexes the sample by type.
    std::vector<Variant> ret;
    // Index 0 is the default None variant, the only entry that still counts as zero.
    ret.emplace_back();
    ret.emplace_back(7);
    ret.emplace_back(true);
    ret.emplace_back(1.5f);
    ret.emplace_back(Vector2(1.0f, 2.0f));
    ret.emplace_back(Vector3(1.0f, 2.0f, 3.0f));
    ret.emplace_back(Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    ret.emplace_back(Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    ret.emplace_back(Color(0.1f, 0.2f, 0.3f, 0.4f));
    ret.emplace_back("text");
    ret.emplace_back(MakeBuffer({1, 2, 3}));
    // Static, so the address stays valid after the function returns and is the same on every call;
    // MovingTakesTheValueAndEmptiesTheSource relies on that when it compares two samples by
    // pointer.
    static int pointee = 0;
    // The cast to void* selects the VoidPtr kind; without it the int* would not pick that
    // constructor.
    ret.emplace_back(static_cast<void*>(&pointee));
    ret.emplace_back(ResourceRef(StringHash("Model"), "Models/Box.mdl"));
    ret.emplace_back(ResourceRefList(StringHash("Material"), Vector<String>{"a.xml", "b.xml"}));
    ret.emplace_back(vector);
    ret.emplace_back(map);
    ret.emplace_back(IntRect(1, 2, 3, 4));
    ret.emplace_back(IntVector2(5, 6));
    // The RefCounted* cast selects the Ptr kind. The variant only holds the object weakly, so the
    // caller must keep it alive while the sample is read.
    ret.emplace_back(static_cast<RefCounted*>(object));
    ret.emplace_back(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9));
    ret.emplace_back(Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    ret.emplace_back(Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16));
    return ret;
}

}

TEST(Variant, LayoutHoldsEveryInlineKindIn64BitWords)
{
    // VariantType must stay a 4-byte enum.
    EXPECT_EQ(sizeof(VariantType), 4u);
    EXPECT_EQ(Variant::VALUE_SIZE, 4 * sizeof(void*));
    // The variant is exactly one pointer word plus the value area. On a 64-bit build that is 8 +
    // 32 = 40 bytes, so the 4-byte type is padded to a full word and no other member may be added.
    EXPECT_EQ(sizeof(Variant), sizeof(void*) + Variant::VALUE_SIZE);
    EXPECT_EQ(alignof(Variant), alignof(void*));
}

TEST(Variant, DefaultIsEmpty)
{
    const Variant v;
    EXPECT_EQ(v.GetType(), VAR_NONE);
    EXPECT_TRUE(v.IsEmpty());
    // None counts as zero and prints as empty text, so a default variant behaves like any kind's
    // default in both checks.
    EXPECT_TRUE(v.IsZero());
    EXPECT_EQ(v.ToString(), "");
    EXPECT_EQ(v.GetTypeName(), "None");
    EXPECT_EQ(v, Variant());
    EXPECT_EQ(v, Variant::EMPTY);
}

TEST(Variant, EveryKindHasItsNumberAndName)
{
    Counted object;
    const std::vector<Variant> sample = SampleOfEveryKind(&object);
    // ASSERT stops the test here if a kind is added without extending SampleOfEveryKind; otherwise
    // the loop below would index names past its 22 entries.
    ASSERT_EQ(sample.size(), static_cast<size_t>(MAX_VAR_TYPES));
    const char* const names[] = {"None", "Int", "Bool", "Float", "Vector2", "Vector3", "Vector4", "Quaternion", "Color",
        "String", "Buffer", "VoidPtr", "ResourceRef", "ResourceRefList", "VariantVector", "VariantMap", "IntRect",
        "IntVector2", "Ptr", "Matrix3", "Matrix3x4", "Matrix4"};
    for (unsigned i = 0; i < sample.size(); ++i)
    {
        EXPECT_EQ(sample[i].GetType(), static_cast<VariantType>(i));
        EXPECT_EQ(sample[i].GetTypeName(), names[i]);
        EXPECT_EQ(Variant::GetTypeName(static_cast<VariantType>(i)), names[i]);
        // Name lookup ignores case, as the ToUpper and ToLower lookups that follow require.
        EXPECT_EQ(Variant::GetTypeFromName(names[i]), static_cast<VariantType>(i));
        EXPECT_EQ(Variant::GetTypeFromName(String(names[i]).ToUpper()), static_cast<VariantType>(i));
        EXPECT_EQ(Variant::GetTypeFromName(String(names[i]).ToLower()), static_cast<VariantType>(i));
        // None is the only kind whose sample value is its default, so every other sample must
        // report non-zero.
        if (i != VAR_NONE)
        {
            EXPECT_FALSE(sample[i].IsZero()) << names[i];
        }
        // Copies are equal and of the same kind.
        const Variant copy(sample[i]);
        EXPECT_EQ(copy.GetType(), sample[i].GetType());
        EXPECT_TRUE(copy == sample[i]) << names[i];
    }
    // Unknown and empty names map to None instead of failing.
    EXPECT_EQ(Variant::GetTypeFromName("Double"), VAR_NONE);
    EXPECT_EQ(Variant::GetTypeFromName(""), VAR_NONE);
    // Any number outside the kind range, including -1 cast to the enum, gives an empty name.
    EXPECT_EQ(Variant::GetTypeName(MAX_VAR_TYPES), "");
    EXPECT_EQ(Variant::GetTypeName(static_cast<VariantType>(-1)), "");
}

// Each typed getter returns its kind's default whenever the variant holds another kind. The
// defaults are zero for numbers, vectors, rectangles, texts and containers, identity for
// quaternions and matrices, and opaque white for Color.
TEST(Variant, GettersNeverConvert)
{
    Counted object;
    const std::vector<Variant> sample = SampleOfEveryKind(&object);
    for (const Variant& v : sample)
    {
        const VariantType t = v.GetType();
        SCOPED_TRACE(v.GetTypeName().CString());
        // GetUInt and GetStringHash read the same Int storage, so they share the Int exception.
        if (t != VAR_INT)
        {
            EXPECT_EQ(v.GetInt(), 0);
            EXPECT_EQ(v.GetUInt(), 0u);
            EXPECT_EQ(v.GetStringHash(), StringHash());
        }
        if (t != VAR_BOOL)
        {
            EXPECT_FALSE(v.GetBool());
        }
        if (t != VAR_FLOAT)
        {
            EXPECT_EQ(v.GetFloat(), 0.0f);
        }
        if (t != VAR_VECTOR2)
        {
            EXPECT_EQ(v.GetVector2(), Vector2::ZERO);
        }
        if (t != VAR_VECTOR3)
        {
            EXPECT_EQ(v.GetVector3(), Vector3::ZERO);
        }
        if (t != VAR_VECTOR4)
        {
            EXPECT_EQ(v.GetVector4(), Vector4::ZERO);
        }
        if (t != VAR_QUATERNION)
        {
            EXPECT_EQ(v.GetQuaternion(), Quaternion::IDENTITY);
        }
        if (t != VAR_COLOR)
        {
            EXPECT_EQ(v.GetColor(), Color(1.0f, 1.0f, 1.0f, 1.0f));
        }
        if (t != VAR_STRING)
        {
            EXPECT_TRUE(v.GetString().Empty());
        }
        if (t != VAR_BUFFER)
        {
            EXPECT_TRUE(v.GetBuffer().Empty());
        }
        // GetVoidPtr also answers for Ptr variants, returning the object's address, so both
        // pointer kinds are excluded here.
        if (t != VAR_VOIDPTR && t != VAR_PTR)
        {
            EXPECT_EQ(v.GetVoidPtr(), nullptr);
        }
        if (t != VAR_PTR)
        {
            EXPECT_EQ(v.GetPtr(), nullptr);
        }
        if (t != VAR_RESOURCEREF)
        {
            EXPECT_EQ(v.GetResourceRef().type, StringHash());
            EXPECT_TRUE(v.GetResourceRef().name.Empty());
        }
        if (t != VAR_RESOURCEREFLIST)
        {
            EXPECT_EQ(v.GetResourceRefList().type, StringHash());
            EXPECT_TRUE(v.GetResourceRefList().names.Empty());
        }
        if (t != VAR_VARIANTVECTOR)
        {
            EXPECT_TRUE(v.GetVariantVector().Empty());
        }
        if (t != VAR_VARIANTMAP)
        {
            EXPECT_TRUE(v.GetVariantMap().Empty());
        }
        if (t != VAR_INTRECT)
        {
            EXPECT_EQ(v.GetIntRect(), IntRect(0, 0, 0, 0));
        }
        if (t != VAR_INTVECTOR2)
        {
            EXPECT_EQ(v.GetIntVector2(), IntVector2(0, 0));
        }
        if (t != VAR_MATRIX3)
        {
            EXPECT_EQ(v.GetMatrix3(), Matrix3::IDENTITY);
        }
        if (t != VAR_MATRIX3X4)
        {
            EXPECT_EQ(v.GetMatrix3x4(), Matrix3x4::IDENTITY);
        }
        if (t != VAR_MATRIX4)
        {
            EXPECT_EQ(v.GetMatrix4(), Matrix4::IDENTITY);
        }
    }

    const Variant f(1.5f);
    EXPECT_EQ(f.GetInt(), 0);
    EXPECT_EQ(f.GetFloat(), 1.5f);
    EXPECT_EQ(Variant(5).GetFloat(), 0.0f);
    // int and unsigned share the Int storage, so -1 reads back as 4294967295u and the reverse as
    // -1.
    EXPECT_EQ(Variant(-1).GetUInt(), 4294967295u);
    EXPECT_EQ(Variant(4294967295u).GetInt(), -1);
    // A StringHash is stored as an Int holding its value, not as a kind of its own.
    EXPECT_EQ(Variant(StringHash("Update")).GetType(), VAR_INT);
    EXPECT_EQ(Variant(StringHash("Update")).GetStringHash(), StringHash("Update"));
}

// Get<T> has to return exactly what the matching named getter returns for every kind, including
// the defaults on mismatched kinds, so the loop covers all 22 samples.
TEST(Variant, ByValueGettersMatchTheReferenceGetters)
{
    Counted object;
    const std::vector<Variant> sample = SampleOfEveryKind(&object);
    for (const Variant& v : sample)
    {
        SCOPED_TRACE(v.GetTypeName().CString());
        EXPECT_EQ(v.Get<int>(), v.GetInt());
        EXPECT_EQ(v.Get<unsigned>(), v.GetUInt());
        EXPECT_EQ(v.Get<StringHash>(), v.GetStringHash());
        EXPECT_EQ(v.Get<bool>(), v.GetBool());
        EXPECT_EQ(v.Get<float>(), v.GetFloat());
        EXPECT_EQ(v.Get<Vector2>(), v.GetVector2());
        EXPECT_EQ(v.Get<Vector3>(), v.GetVector3());
        EXPECT_EQ(v.Get<Vector4>(), v.GetVector4());
        EXPECT_EQ(v.Get<Quaternion>(), v.GetQuaternion());
        EXPECT_EQ(v.Get<Color>(), v.GetColor());
        EXPECT_EQ(v.Get<String>(), v.GetString());
        EXPECT_TRUE(v.Get<PODVector<unsigned char>>() == v.GetBuffer());
        EXPECT_EQ(v.Get<void*>(), v.GetVoidPtr());
        EXPECT_EQ(v.Get<RefCounted*>(), v.GetPtr());
        EXPECT_EQ(v.Get<ResourceRef>(), v.GetResourceRef());
        EXPECT_EQ(v.Get<ResourceRefList>(), v.GetResourceRefList());
        EXPECT_TRUE(v.Get<VariantVector>() == v.GetVariantVector());
        // Maps are compared with VariantMapsEqual because they are checked by contents, not by key
        // order.
        EXPECT_TRUE(VariantMapsEqual(v.Get<VariantMap>(), v.GetVariantMap()));
        EXPECT_EQ(v.Get<IntRect>(), v.GetIntRect());
        EXPECT_EQ(v.Get<IntVector2>(), v.GetIntVector2());
        EXPECT_EQ(v.Get<Matrix3>(), v.GetMatrix3());
        EXPECT_EQ(v.Get<Matrix3x4>(), v.GetMatrix3x4());
        EXPECT_EQ(v.Get<Matrix4>(), v.GetMatrix4());
    }
}

TEST(Variant, EqualityIsExact)
{
    // Floats compare exactly, with no tolerance, so the nearby value 1.0000001f is a different
    // variant; vectors and matrices are checked component by component the same way.
    EXPECT_NE(Variant(1.0f), Variant(1.0000001f));
    EXPECT_EQ(Variant(1.0f), Variant(1.0f));
    EXPECT_NE(Variant(Vector3(1.0f, 2.0f, 3.0f)), Variant(Vector3(1.0f, 2.0f, 3.0000002f)));
    // Kinds never mix: Int 1, Float 1.0, Bool true and String "1" are all unequal.
    EXPECT_NE(Variant(1), Variant(1.0f));
    EXPECT_NE(Variant(1), Variant(true));
    EXPECT_NE(Variant("1"), Variant(1));
    EXPECT_NE(Variant(Matrix3::IDENTITY), Variant(Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1.000001f)));
    EXPECT_NE(Variant(MakeBuffer({1, 2})), Variant(MakeBuffer({1, 2, 3})));
    EXPECT_NE(Variant(MakeBuffer({1, 2})), Variant(MakeBuffer({1, 3})));
    // Two empty buffers are equal however they were made.
    EXPECT_EQ(Variant(MakeBuffer({})), Variant(PODVector<unsigned char>()));

    // Plain values compare only with a variant of their own kind.
    EXPECT_TRUE(Variant(5) == 5);
    EXPECT_TRUE(Variant(5) == 5u);
    // An Int compares with a StringHash by hash value; hashing ignores case here, so the hash of
    // "a" equals StringHash("A").
    EXPECT_TRUE(Variant(static_cast<int>(StringHash("a").Value())) == StringHash("A"));
    // A Float variant does not match a plain int, even when the numbers are equal.
    EXPECT_FALSE(Variant(5.0f) == 5);
    EXPECT_TRUE(Variant(5.0f) == 5.0f);
    EXPECT_TRUE(Variant("abc") == "abc");
    EXPECT_TRUE(Variant("abc") == String("abc"));
    EXPECT_TRUE(Variant("abc") != "abd");
    EXPECT_TRUE(Variant(true) == true);
    // An Int 1 is not a Bool true.
    EXPECT_FALSE(Variant(1) == true);
    EXPECT_TRUE(Variant(Vector2(1.0f, 2.0f)) == Vector2(1.0f, 2.0f));
    EXPECT_TRUE(Variant(IntRect(1, 2, 3, 4)) == IntRect(1, 2, 3, 4));
    EXPECT_TRUE(Variant(Matrix4::IDENTITY) == Matrix4::IDENTITY);
    EXPECT_TRUE(Variant(MakeBuffer({9})) == MakeBuffer({9}));
    EXPECT_TRUE(Variant(ResourceRef(StringHash("Model"), "a.mdl")) == ResourceRef(StringHash("Model"), "a.mdl"));
    // A ResourceRef matches only when both type and name agree.
    EXPECT_FALSE(Variant(ResourceRef(StringHash("Model"), "a.mdl")) == ResourceRef(StringHash("Image"), "a.mdl"));
}

TEST(Variant, PointerVariantsCompareByAddress)
{
    const Variant nullVoid(static_cast<void*>(nullptr));
    const Variant five(5);
    // The pointer rule applies only when the pointer variant is on the left.
    EXPECT_TRUE(nullVoid == five);
    EXPECT_FALSE(five == nullVoid);

    int value = 0;
    const Variant voidPtr(static_cast<void*>(&value));
    // A non-null address differs from the null that a non-pointer variant reads as.
    EXPECT_FALSE(voidPtr == five);
    EXPECT_TRUE(voidPtr == static_cast<const void*>(&value));

    SharedPtr<Counted> object(new Counted());
    const Variant ptr(static_cast<RefCounted*>(object.Get()));
    // A VoidPtr holding the same address as a Ptr matches it from either side, because GetVoidPtr
    // on a Ptr returns the object's address.
    const Variant samePlace(static_cast<void*>(static_cast<RefCounted*>(object.Get())));
    EXPECT_EQ(ptr.GetType(), VAR_PTR);
    EXPECT_TRUE(ptr == samePlace);
    EXPECT_TRUE(samePlace == ptr);
    EXPECT_TRUE(ptr == static_cast<RefCounted*>(object.Get()));
    EXPECT_TRUE(samePlace == static_cast<RefCounted*>(object.Get()));
    EXPECT_FALSE(ptr == five);
}

TEST(Variant, TaggedPointersKeepTheirTagInCopies)
{
    int target = 0;
    Variant tagged;
    // The tag is extra data stored beside the address; the kind stays VoidPtr.
    tagged.SetVoidPtr(&target, 42);
    EXPECT_EQ(tagged.GetType(), VAR_VOIDPTR);
    EXPECT_EQ(tagged.GetVoidPtr(), &target);
    EXPECT_EQ(tagged.GetVoidPtrTag(), 42u);
    // Copy construction, copy assignment over another kind and move construction all carry the tag
    // along.
    Variant copy(tagged);
    EXPECT_EQ(copy.GetVoidPtrTag(), 42u);
    Variant assigned(String("text"));
    assigned = tagged;
    EXPECT_EQ(assigned.GetVoidPtrTag(), 42u);
    Variant moved(std::move(copy));
    EXPECT_EQ(moved.GetVoidPtrTag(), 42u);
    // Pointers compare by address alone; a plain pointer and other kinds carry no tag.
    EXPECT_EQ(tagged, Variant(static_cast<void*>(&target)));
    // Assigning a plain pointer resets the tag to 0 even when the kind is already VoidPtr.
    moved = static_cast<void*>(&target);
    EXPECT_EQ(moved.GetVoidPtrTag(), 0u);
    EXPECT_EQ(Variant(5).GetVoidPtrTag(), 0u);
    // Changing to another kind drops the tag; GetVoidPtrTag then reads 0.
    tagged = 5;
    EXPECT_EQ(tagged.GetVoidPtrTag(), 0u);
}

TEST(Variant, PtrHoldsItsObjectWeakly)
{
    int destroyed = 0;
    SharedPtr<Counted> object(new Counted(&destroyed));
    // The Ptr kind holds the object weakly, so the strong count below stays 1 while the weak count
    // goes from 0 to 1.
    Variant v(object.Get());
    EXPECT_EQ(v.GetType(), VAR_PTR);
    EXPECT_EQ(v.GetPtr(), object.Get());
    EXPECT_EQ(v.GetVoidPtr(), static_cast<void*>(static_cast<RefCounted*>(object.Get())));
    EXPECT_EQ(object->Refs(), 1);
    EXPECT_EQ(object->WeakRefs(), 1);
    EXPECT_FALSE(v.IsZero());
    // A Ptr prints "0" whatever its address, so its text form carries no pointer.
    EXPECT_EQ(v.ToString(), "0");

    Variant copy(v);
    // Each copy adds its own weak reference.
    EXPECT_EQ(object->WeakRefs(), 2);

    // Dropping the only strong reference destroys the object even though two variants still point
    // at it; both then read null but keep the Ptr kind and name.
    object.Reset();
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(v.GetPtr(), nullptr);
    EXPECT_EQ(v.GetVoidPtr(), nullptr);
    EXPECT_TRUE(v.IsZero());
    EXPECT_EQ(v.GetType(), VAR_PTR);
    EXPECT_EQ(v.GetTypeName(), "Ptr");
    EXPECT_EQ(v.ToString(), "0");
    EXPECT_EQ(copy.GetPtr(), nullptr);
    // A gone object reads as null, which equals every non-pointer variant.
    EXPECT_TRUE(v == Variant(3));
    // A variant whose target is gone can still be assigned a new value normally.
    v = 3;
    EXPECT_EQ(v.GetInt(), 3);
}

// IsZero compares with the kind's default, not with numeric zero. So identity quaternions,
// identity matrices and opaque white are zero, while an all-zero quaternion, matrix or a black
// color are not.
TEST(Variant, IsZeroComparesWithEachKindsDefault)
{
    struct Case
    {
        Variant value;
        bool zero;
    };
    // A ResourceRef with a type but no name is zero, a RefList counts as zero while all its names
    // are empty, and a VariantVector holding one empty variant is non-zero. -0.0f is zero because
    // it equals 0.0f under float comparison.
    const Case cases[] = {
        {Variant(0), true},
        {Variant(1), false},
        {Variant(false), true},
        {Variant(true), false},
        {Variant(0.0f), true},
        {Variant(-0.0f), true},
        {Variant(1e-30f), false},
        {Variant(Vector2::ZERO), true},
        {Variant(Vector2(0.0f, 1.0f)), false},
        {Variant(Vector3::ZERO), true},
        {Variant(Vector4::ZERO), true},
        {Variant(Vector4(0, 0, 0, 1)), false},
        {Variant(Quaternion::IDENTITY), true},
        {Variant(Quaternion(0, 0, 0, 0)), false},
        {Variant(Color(1, 1, 1, 1)), true},
        {Variant(Color(0, 0, 0, 0)), false},
        {Variant(""), true},
        {Variant(" "), false},
        {Variant(PODVector<unsigned char>()), true},
        {Variant(MakeBuffer({0})), false},
        {Variant(static_cast<void*>(nullptr)), true},
        {Variant(ResourceRef(StringHash("Model"))), true},
        {Variant(ResourceRef(StringHash("Model"), "x")), false},
        {Variant(ResourceRefList(StringHash("Material"))), true},
        {Variant(ResourceRefList(StringHash("Material"), Vector<String>{"", ""})), true},
        {Variant(ResourceRefList(StringHash("Material"), Vector<String>{"", "b"})), false},
        {Variant(VariantVector()), true},
        {Variant(VariantVector{Variant()}), false},
        {Variant(VariantMap()), true},
        {Variant(IntRect(0, 0, 0, 0)), true},
        {Variant(IntRect(0, 0, 0, 1)), false},
        {Variant(IntVector2(0, 0)), true},
        {Variant(IntVector2(0, -1)), false},
        {Variant(static_cast<RefCounted*>(nullptr)), true},
        {Variant(Matrix3::IDENTITY), true},
        {Variant(Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0)), false},
        {Variant(Matrix3x4::IDENTITY), true},
        {Variant(Matrix4::IDENTITY), true},
        {Variant(Matrix4(2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1)), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.IsZero(), c.zero) << c.value.GetTypeName().CString() << " " << c.value.ToString().CString();
}

TEST(Variant, SetTypeMakesTheKindsDefault)
{
    Variant v;
    // Switching kind installs the new kind's default: identity for matrices, empty for strings and
    // lists, null for Ptr.
    v.SetType(VAR_MATRIX3);
    EXPECT_EQ(v.GetMatrix3(), Matrix3::IDENTITY);
    EXPECT_TRUE(v.IsZero());
    v.SetType(VAR_MATRIX4);
    EXPECT_EQ(v.GetMatrix4(), Matrix4::IDENTITY);
    v.SetType(VAR_STRING);
    EXPECT_EQ(v.GetString(), "");
    v = "kept";
    // Setting the kind the variant already has keeps the current value.
    v.SetType(VAR_STRING);
    EXPECT_EQ(v.GetString(), "kept");
    v.SetType(VAR_RESOURCEREFLIST);
    EXPECT_TRUE(v.GetResourceRefList().names.Empty());
    v.SetType(VAR_PTR);
    EXPECT_EQ(v.GetPtr(), nullptr);
    v.Clear();
    EXPECT_TRUE(v.IsEmpty());
    // A number that names no kind leaves the variant empty.
    v = 5;
    // 200 names no kind, so the old Int is dropped and the variant becomes None.
    v.SetType(static_cast<VariantType>(200));
    EXPECT_TRUE(v.IsEmpty());
}

TEST(Variant, RefillingTheSameKindReusesMemory)
{
    // The text is long enough that the string stores it in its own heap buffer, whose address is
    // captured next.
    Variant v("a text long enough to need its own buffer");
    const char* buffer = v.GetString().CString();
    v = "short";
    // Assigning a shorter text of the same kind writes into the existing buffer instead of freeing
    // and reallocating it.
    EXPECT_EQ(v.GetString().CString(), buffer);
    const Variant another("another text");
    v = another;
    EXPECT_EQ(v.GetString().CString(), buffer);

    // Matrix3 is kept on the heap, as the address comparison implies; assigning another Matrix3
    // overwrites the same block.
    Variant m(Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9));
    const Matrix3* heap = &m.GetMatrix3();
    m = Matrix3::IDENTITY;
    EXPECT_EQ(&m.GetMatrix3(), heap);
    EXPECT_EQ(m.GetMatrix3(), Matrix3::IDENTITY);
}

TEST(Variant, CopiesAreIndependent)
{
    Variant a(Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));
    Variant b(a);
    // A copy gets its own matrix storage, so changing a afterwards leaves b untouched.
    EXPECT_NE(&a.GetMatrix3x4(), &b.GetMatrix3x4());
    a = Matrix3x4::IDENTITY;
    EXPECT_EQ(b.GetMatrix3x4(), Matrix3x4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12));

    VariantMap map;
    map["x"] = "first";
    // The map is copied at construction, so later edits to map do not reach c.
    Variant c(map);
    map["x"] = "second";
    EXPECT_EQ(c.GetVariantMap().Find(StringHash("x"))->second_, Variant("first"));
}

TEST(Variant, ToStringOfEveryKind)
{
    struct Case
    {
        Variant value;
        const char* text;
    };
    int anything = 0;
    // Floats print in short form: 100000000 prints as "1e+008" with a three-digit exponent, as
    // these expectations require. Unsigned 4294967295 prints as "-1" because it is stored as an
    // Int. Quaternions print w first, VoidPtr prints "0", and ResourceRef, ResourceRefList,
    // VariantVector and VariantMap have no text form.
    const Case cases[] = {
        {Variant(), ""},
        {Variant(-5), "-5"},
        {Variant(4294967295u), "-1"},
        {Variant(true), "true"},
        {Variant(false), "false"},
        {Variant(0.5f), "0.5"},
        {Variant(100000000.0f), "1e+008"},
        {Variant(Vector2(1.0f, -2.0f)), "1 -2"},
        {Variant(Vector3(1.0f, 0.5f, 100000000.0f)), "1 0.5 1e+008"},
        {Variant(Vector4(1.0f, 2.0f, 3.0f, 4.0f)), "1 2 3 4"},
        {Variant(Quaternion::IDENTITY), "1 0 0 0"},
        {Variant(Color(1.0f, 0.5f, 0.0f, 1.0f)), "1 0.5 0 1"},
        {Variant("text with spaces"), "text with spaces"},
        {Variant(MakeBuffer({1, 2, 255})), "1 2 255"},
        {Variant(static_cast<void*>(&anything)), "0"},
        {Variant(ResourceRef(StringHash("Model"), "a.mdl")), ""},
        {Variant(ResourceRefList(StringHash("Material"), Vector<String>{"a"})), ""},
        {Variant(VariantVector{Variant(1)}), ""},
        {Variant(VariantMap()), ""},
        {Variant(IntRect(1, -2, 3, 4)), "1 -2 3 4"},
        {Variant(IntVector2(7, -8)), "7 -8"},
        {Variant(Matrix3::IDENTITY), "1 0 0 0 1 0 0 0 1"},
        {Variant(Matrix3x4::IDENTITY), "1 0 0 0 0 1 0 0 0 0 1 0"},
        {Variant(Matrix4::IDENTITY), "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value.ToString(), c.text) << c.value.GetTypeName().CString();
}

TEST(Variant, TextFormsReadBackToTheSameValue)
{
    Counted object;
    const std::vector<Variant> sample = SampleOfEveryKind(&object);
    // Only these kinds have a text form that reads back; pointers, resource references and
    // containers are left out.
    const VariantType textKinds[] = {VAR_INT, VAR_BOOL, VAR_FLOAT, VAR_VECTOR2, VAR_VECTOR3, VAR_VECTOR4,
        VAR_QUATERNION, VAR_COLOR, VAR_STRING, VAR_BUFFER, VAR_INTRECT, VAR_INTVECTOR2, VAR_MATRIX3, VAR_MATRIX3X4,
        VAR_MATRIX4};
    for (VariantType type : textKinds)
    {
        // Indexing by type relies on the sample being in type-number order.
        const Variant& original = sample[type];
        const String text = original.ToString();
        // All three parsing routes must agree: by kind number, by type name, and through
        // FromString with an upper-cased name.
        EXPECT_EQ(Variant(type, text), original) << text.CString();
        EXPECT_EQ(Variant(original.GetTypeName(), text), original) << text.CString();
        Variant byName;
        byName.FromString(original.GetTypeName().ToUpper().CString(), text.CString());
        EXPECT_EQ(byName, original) << text.CString();
    }
}

TEST(Variant, InfinityAndNaNSurviveTheTextForm)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Infinities and NaN print as the words inf, -inf and nan, and the parser accepts those words
    // back.
    EXPECT_EQ(Variant(inf).ToString(), "inf");
    EXPECT_EQ(Variant(-inf).ToString(), "-inf");
    EXPECT_EQ(Variant(std::numeric_limits<float>::quiet_NaN()).ToString(), "nan");
    EXPECT_EQ(Variant(VAR_FLOAT, "inf").GetFloat(), inf);
    EXPECT_EQ(Variant(VAR_FLOAT, "-inf").GetFloat(), -inf);
    EXPECT_TRUE(std::isnan(Variant(VAR_FLOAT, "nan").GetFloat()));

    // The same words work as components inside vectors, so non-finite vectors survive a round
    // trip.
    const Variant vector(Vector3(inf, -inf, 1.0f));
    EXPECT_EQ(vector.ToString(), "inf -inf 1");
    EXPECT_EQ(Variant(VAR_VECTOR3, vector.ToString()), vector);
    const Variant rect(Vector4(0.0f, -inf, inf, 2.0f));
    EXPECT_EQ(Variant("Vector4", rect.ToString()), rect);
    // NaN never equals itself, so the color is checked by component with isnan rather than with
    // variant equality.
    const Variant nanColor(Color(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f, 1.0f));
    const Color readBack = Variant(VAR_COLOR, nanColor.ToString()).GetColor();
    EXPECT_TRUE(std::isnan(readBack.r));
    EXPECT_EQ(readBack.a, 1.0f);
}

TEST(Variant, FromStringEdgeCases)
{
    // Type names are matched without regard to case.
    EXPECT_EQ(Variant("VECTOR3", "1 2 3"), Variant(Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_EQ(Variant("vector3", "1 2 3").GetType(), VAR_VECTOR3);
    // Kinds with no text form (map, vector), None and unknown numbers or names all give an empty
    // variant.
    EXPECT_TRUE(Variant(VAR_VARIANTMAP, "a b").IsEmpty());
    EXPECT_TRUE(Variant(VAR_VARIANTVECTOR, "1").IsEmpty());
    EXPECT_TRUE(Variant(VAR_NONE, "1").IsEmpty());
    EXPECT_TRUE(Variant(static_cast<VariantType>(99), "1").IsEmpty());
    EXPECT_TRUE(Variant("NoSuchType", "1").IsEmpty());

    // Pointer kinds take the kind from text but never an address: the value is always null.
    const Variant voidPtr(VAR_VOIDPTR, "1234");
    EXPECT_EQ(voidPtr.GetType(), VAR_VOIDPTR);
    EXPECT_EQ(voidPtr.GetVoidPtr(), nullptr);
    const Variant ptr(VAR_PTR, "1234");
    EXPECT_EQ(ptr.GetType(), VAR_PTR);
    EXPECT_EQ(ptr.GetPtr(), nullptr);

    // An Int that is too large is clamped to 2147483647 rather than wrapping.
    EXPECT_EQ(Variant(VAR_INT, "99999999999").GetInt(), 2147483647);
    // Bool parsing skips leading space and ignores case, so " Yes" reads as true.
    EXPECT_EQ(Variant(VAR_BOOL, " Yes").GetBool(), true);
    // Four numbers are taken as raw w x y z without normalizing; three numbers go to the
    // three-argument Quaternion constructor instead.
    EXPECT_EQ(Variant(VAR_QUATERNION, "2 0 0 0").GetQuaternion(), Quaternion(2.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(Variant(VAR_QUATERNION, "0 90 0").GetQuaternion(), Quaternion(0.0f, 90.0f, 0.0f));
    // Too few numbers give an all-zero matrix, not the identity.
    EXPECT_EQ(Variant(VAR_MATRIX3, "1 2").GetMatrix3(), Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0));
    // Null text gives an empty string of the String kind rather than None.
    EXPECT_EQ(Variant(VAR_STRING, static_cast<const char*>(nullptr)).GetString(), "");
    EXPECT_EQ(Variant(VAR_STRING, static_cast<const char*>(nullptr)).GetType(), VAR_STRING);

    // Parsing text held by the variant itself.
    Variant self("4 5 6");
    // The text being parsed is the variant's own string, so parsing must finish before that string
    // is replaced.
    self.FromString(VAR_VECTOR3, self.GetString());
    EXPECT_EQ(self, Variant(Vector3(4.0f, 5.0f, 6.0f)));
    Variant inVector(VariantVector{Variant("Model;a.mdl")});
    // Here the text sits inside an element of the variant's own vector, which goes away when the
    // kind changes.
    inVector.FromString(VAR_RESOURCEREF, inVector.GetVariantVector()[0].GetString());
    EXPECT_EQ(inVector.GetResourceRef(), ResourceRef(StringHash("Model"), "a.mdl"));
}

TEST(Variant, ResourceRefText)
{
    // The text form is the type name, a semicolon, then the resource name; the type is stored as a
    // StringHash.
    Variant v(VAR_RESOURCEREF, "Model;Models/Box.mdl");
    EXPECT_EQ(v.GetType(), VAR_RESOURCEREF);
    EXPECT_EQ(v.GetResourceRef().type, StringHash("Model"));
    EXPECT_EQ(v.GetResourceRef().name, "Models/Box.mdl");

    // The wrong number of parts leaves the variant as it was.
    const Variant before(v);
    v.FromString(VAR_RESOURCEREF, "Model");
    EXPECT_EQ(v, before);
    v.FromString(VAR_RESOURCEREF, "a;b;c");
    EXPECT_EQ(v, before);
    Variant number(5);
    // Empty text is not a valid ResourceRef, so even an Int variant is left as it was.
    number.FromString("ResourceRef", "");
    EXPECT_EQ(number, Variant(5));
    // Split drops empty parts.
    v.FromString(VAR_RESOURCEREF, ";Image;;Textures/a.png;");
    EXPECT_EQ(v.GetResourceRef(), ResourceRef(StringHash("Image"), "Textures/a.png"));
}

TEST(Variant, ResourceRefListTextKeepsEmptySlots)
{
    struct Case
    {
        const char* text;
        std::vector<const char*> names;
    };
    // The first part is the type and every later part is a name, with empty names kept.
    // "Material;;" splits into the type and two empty names, and "Material" alone gives a list
    // with no names.
    const Case cases[] = {
        {"Material;a.xml;;b.xml", {"a.xml", "", "b.xml"}},
        {"Material", {}},
        {"Material;", {""}},
        {"Material;;", {"", ""}},
        {"Material;a.xml", {"a.xml"}},
    };
    for (const Case& c : cases)
    {
        const Variant v(VAR_RESOURCEREFLIST, c.text);
        ASSERT_EQ(v.GetType(), VAR_RESOURCEREFLIST) << c.text;
        const ResourceRefList& list = v.GetResourceRefList();
        EXPECT_EQ(list.type, StringHash("Material"));
        ASSERT_EQ(list.names.Size(), c.names.size()) << c.text;
        for (unsigned i = 0; i < list.names.Size(); ++i)
            EXPECT_EQ(list.names[i], c.names[i]) << c.text;
    }

    Variant unchanged(Vector2(1.0f, 2.0f));
    // Empty or null text is rejected, so the Vector2 value and kind survive both calls.
    unchanged.FromString(VAR_RESOURCEREFLIST, "");
    EXPECT_EQ(unchanged, Variant(Vector2(1.0f, 2.0f)));
    unchanged.FromString(VAR_RESOURCEREFLIST, static_cast<const char*>(nullptr));
    EXPECT_EQ(unchanged, Variant(Vector2(1.0f, 2.0f)));
}

TEST(Variant, MapsCompareRegardlessOfOrderAndKeysIgnoreCase)
{
    // Keys are hashed without regard to case, so "Speed" and "SPEED" are the same key, and maps
    // compare by contents, not by insertion order.
    VariantMap first;
    first["Speed"] = 1.5f;
    first["Name"] = "x";
    first["Position"] = Vector3(1.0f, 2.0f, 3.0f);
    VariantMap second;
    second["Position"] = Vector3(1.0f, 2.0f, 3.0f);
    second["name"] = "x";
    second["SPEED"] = 1.5f;
    EXPECT_EQ(Variant(first), Variant(second));
    EXPECT_TRUE(Variant(first) == second);
    EXPECT_TRUE(VariantMapsEqual(first, second));
    EXPECT_EQ(first[StringHash("SPEED")], Variant(1.5f));

    second["Speed"] = 2.0f;
    EXPECT_NE(Variant(first), Variant(second));
    second["Speed"] = 1.5f;
    // One extra key is enough to make the maps unequal.
    second["Extra"] = 0;
    EXPECT_NE(Variant(first), Variant(second));

    // Both maps keep three entries, but a key missing from one side still makes them unequal.
    VariantMap keyMissing(first);
    keyMissing.Erase(StringHash("Name"));
    keyMissing["Other"] = "x";
    EXPECT_FALSE(VariantMapsEqual(first, keyMissing));

    // The right-hand value is on the left of each value comparison.
    VariantMap withNull;
    withNull["p"] = static_cast<void*>(nullptr);
    VariantMap withInt;
    withInt["p"] = 5;
    // The comparisons become nullVoid == 5, true by the pointer rule, and 5 == nullVoid, false; so
    // VariantMapsEqual is not symmetric for these values.
    EXPECT_TRUE(VariantMapsEqual(withInt, withNull));
    EXPECT_FALSE(VariantMapsEqual(withNull, withInt));
}

TEST(Variant, VectorsCompareInOrder)
{
    const VariantVector a{Variant(1), Variant("two"), Variant(Vector2(3.0f, 4.0f))};
    const VariantVector b{Variant(1), Variant("two"), Variant(Vector2(3.0f, 4.0f))};
    const VariantVector reordered{Variant("two"), Variant(1), Variant(Vector2(3.0f, 4.0f))};
    EXPECT_EQ(Variant(a), Variant(b));
    EXPECT_TRUE(Variant(a) == b);
    // Vectors compare element by element in order, so the same elements in another order, or a
    // different length, are unequal.
    EXPECT_NE(Variant(a), Variant(reordered));
    EXPECT_NE(Variant(a), Variant(VariantVector{Variant(1)}));
}

TEST(Variant, SelfAssignmentKeepsContents)
{
    Variant map(VariantMap{});
    VariantMap contents;
    contents["a"] = 1;
    contents["b"] = VariantVector{Variant("x")};
    map = contents;
    const Variant& alias = map;
    // Assigning the variant to itself through an alias has to keep the map rather than freeing it
    // first.
    map = alias;
    EXPECT_TRUE(map == contents);
    // The right side is the variant's own map, read through a reference into the storage that is
    // about to be replaced.
    map = map.GetVariantMap();
    EXPECT_TRUE(map == contents);

    Variant vector(VariantVector{Variant(1), Variant("two")});
    const Variant expected(vector);
    const Variant& vectorAlias = vector;
    vector = vectorAlias;
    EXPECT_EQ(vector, expected);
    vector = vector.GetVariantVector();
    EXPECT_EQ(vector, expected);

    Variant text("abc");
    text = text.GetString();
    EXPECT_EQ(text, Variant("abc"));
    // The pointer points one character into the variant's own string buffer, so the result is "bc"
    // only if the text is copied before the old string is released.
    text = text.GetString().CString() + 1;
    EXPECT_EQ(text, Variant("bc"));
}

// Assigning a value that the variant itself holds (an element of its vector or map, or a part of one)
// must copy the source before the old value goes.
TEST(Variant, AssigningAValueHeldInsideItself)
{
    {
        // The source is an element of the variant's own vector; the vector it sits in is destroyed
        // by the assignment.
        Variant v(VariantVector{Variant("first element text that is long"), Variant(2)});
        v = v.GetVariantVector()[0];
        EXPECT_EQ(v, Variant("first element text that is long"));
    }
    {
        // The element is itself a vector, so its whole subtree must be copied out before the outer
        // vector goes.
        Variant v(VariantVector{Variant(VariantVector{Variant(1), Variant("inner")}), Variant(2)});
        v = v.GetVariantVector()[0];
        EXPECT_EQ(v, Variant(VariantVector{Variant(1), Variant("inner")}));
    }
    {
        Variant v(VariantVector{Variant(VariantVector{Variant(1), Variant("inner")})});
        // The source is the inner vector returned by reference from inside the outer one.
        v = v.GetVariantVector()[0].GetVariantVector();
        EXPECT_EQ(v, Variant(VariantVector{Variant(1), Variant("inner")}));
    }
    {
        VariantMap inner;
        inner["deep"] = VariantVector{Variant("deepest")};
        VariantMap outer;
        outer["inner"] = inner;
        outer["other"] = 5;
        Variant v(outer);
        // The source is a map value inside the variant's own map; the next step then goes two
        // levels deeper into that result.
        v = v.GetVariantMap().Find(StringHash("inner"))->second_;
        EXPECT_TRUE(v == inner);
        v = v.GetVariantMap().Find(StringHash("deep"))->second_.GetVariantVector()[0];
        EXPECT_EQ(v, Variant("deepest"));
    }
    {
        VariantMap inner;
        inner["x"] = 1;
        VariantMap outer;
        outer["inner"] = inner;
        Variant v(outer);
        // The source is a nested map held by reference inside the outer map.
        v = v.GetVariantMap().Find(StringHash("inner"))->second_.GetVariantMap();
        EXPECT_TRUE(v == inner);
    }
    {
        Variant v(VariantVector{Variant("a string in a vector")});
        // Plain String, const char*, Vector3, Matrix4, buffer and ResourceRef sources below all
        // live inside the variant being assigned.
        v = v.GetVariantVector()[0].GetString();
        EXPECT_EQ(v, Variant("a string in a vector"));
    }
    {
        Variant v(VariantVector{Variant("a string in a vector")});
        v = v.GetVariantVector()[0].GetString().CString();
        EXPECT_EQ(v, Variant("a string in a vector"));
    }
    {
        Variant v(VariantVector{Variant(Vector3(1.0f, 2.0f, 3.0f))});
        v = v.GetVariantVector()[0].GetVector3();
        EXPECT_EQ(v, Variant(Vector3(1.0f, 2.0f, 3.0f)));
    }
    {
        Variant v(VariantVector{Variant(Matrix4::IDENTITY * 2.0f)});
        v = v.GetVariantVector()[0].GetMatrix4();
        EXPECT_EQ(v, Variant(Matrix4::IDENTITY * 2.0f));
    }
    {
        Variant v(VariantVector{Variant(MakeBuffer({1, 2, 3}))});
        v = v.GetVariantVector()[0].GetBuffer();
        EXPECT_EQ(v, Variant(MakeBuffer({1, 2, 3})));
    }
    {
        Variant v(VariantVector{Variant(ResourceRef(StringHash("Model"), "a name long enough to allocate"))});
        v = v.GetVariantVector()[0].GetResourceRef();
        EXPECT_EQ(v, Variant(ResourceRef(StringHash("Model"), "a name long enough to allocate")));
    }
    {
        Variant v(ResourceRefList(StringHash("Material"), Vector<String>{"a name long enough to allocate"}));
        // The source is a name inside the variant's own ResourceRefList, and the kind changes from
        // list to String.
        v = v.GetResourceRefList().names[0];
        EXPECT_EQ(v, Variant("a name long enough to allocate"));
    }
    {
        Variant v(ResourceRef(StringHash("Model"), "a name long enough to allocate"));
        // The source is the name field of the variant's own ResourceRef.
        v = v.GetResourceRef().name;
        EXPECT_EQ(v, Variant("a name long enough to allocate"));
    }
    {
        // The other direction: an element takes the whole tree it sits in.
        Variant v(VariantVector{Variant(1), Variant("two")});
        const Variant before(v);
        // GetVariantVector returns a const reference, so the cast is needed to write into the
        // element.
        Variant& element = const_cast<Variant&>(v.GetVariantVector()[0]);
        element = v;
        // The element now holds a copy of the whole vector as it stood before the assignment, and
        // the other element is untouched.
        EXPECT_EQ(v.GetVariantVector()[0], before);
        EXPECT_EQ(v.GetVariantVector()[1], Variant("two"));
    }
}

TEST(Variant, ResourceRefMembers)
{
    const ResourceRef empty;
    EXPECT_EQ(empty.type, StringHash());
    EXPECT_TRUE(empty.name.Empty());
    const ResourceRef model(StringHash("Model"), "Box.mdl");
    ResourceRef copy;
    copy = model;
    EXPECT_EQ(copy, model);
    // Resource names compare with case, so "Box.mdl" and "box.mdl" differ.
    EXPECT_NE(copy, ResourceRef(StringHash("Model"), "box.mdl"));
    EXPECT_NE(copy, empty);

    const ResourceRefList emptyList;
    EXPECT_EQ(emptyList.type, StringHash());
    EXPECT_TRUE(emptyList.names.Empty());
    ResourceRefList list(StringHash("Material"), Vector<String>{"a", ""});
    ResourceRefList listCopy(list);
    EXPECT_EQ(listCopy, list);
    listCopy.names.Push("b");
    EXPECT_NE(listCopy, list);
    // List equality needs both the type and every name to match.
    EXPECT_NE(ResourceRefList(StringHash("Texture"), list.names), list);
}

TEST(Variant, MovingTakesTheValueAndEmptiesTheSource)
{
    Counted object;
    std::vector<Variant> sample = SampleOfEveryKind(&object);
    // A second sample built from the same object and the same static pointee gives values that
    // compare equal, pointer kinds included.
    const std::vector<Variant> expected = SampleOfEveryKind(&object);
    for (unsigned i = 0; i < sample.size(); ++i)
    {
        SCOPED_TRACE(expected[i].GetTypeName().CString());
        Variant moved(std::move(sample[i]));
        // After a move the source is always None, for every kind, not just left in some
        // unspecified state.
        EXPECT_TRUE(sample[i].IsEmpty());
        EXPECT_TRUE(moved == expected[i]);
        // Move assignment is done over a String so the old value of another kind is released
        // first.
        Variant assigned("previous value");
        assigned = std::move(moved);
        EXPECT_TRUE(moved.IsEmpty());
        EXPECT_TRUE(assigned == expected[i]);
    }

    // The heap matrix changes owner without a copy.
    Variant matrix(Matrix4::IDENTITY);
    const Matrix4* heap = &matrix.GetMatrix4();
    Variant owner(std::move(matrix));
    EXPECT_EQ(&owner.GetMatrix4(), heap);

    // Growing a vector of variants moves its elements; the texts keep their buffers.
    VariantVector vector;
    vector.Push(Variant("a text long enough to need its own buffer"));
    const char* text = vector[0].GetString().CString();
    // The 100 pushes make the vector reallocate. Afterwards element 0 is the text, and the ints 0
    // to 99 sit at indices 1 to 100.
    for (int i = 0; i < 100; ++i)
        vector.Push(Variant(i));
    EXPECT_EQ(vector[0].GetString().CString(), text);
    EXPECT_EQ(vector[100], Variant(99));
}

TEST(Variant, MoveAssigningAValueHeldInsideItself)
{
    Variant v(VariantVector{Variant("element text that is long enough"), Variant(2)});
    // The source is an element of the variant's own vector, so it has to be taken out before the
    // vector is destroyed.
    v = std::move(const_cast<Variant&>(v.GetVariantVector()[0]));
    EXPECT_EQ(v, Variant("element text that is long enough"));

    Variant tree(VariantVector{Variant(1), Variant("two")});
    const Variant before(tree);
    Variant& element = const_cast<Variant&>(tree.GetVariantVector()[0]);
    // The tree moves into its own first element; afterwards tree is still a vector, and that
    // element holds the whole previous tree.
    element = std::move(tree);
    EXPECT_EQ(tree.GetVariantVector()[0], before);
}

TEST(Variant, MovingAStringInTakesItsBuffer)
{
    // Constructed, assigned over a string and over a kind that owns other memory.
    String text("a text long enough to need its own buffer");
    const char* buffer = text.CString();
    Variant constructed(std::move(text));
    // The moved-from String is left empty, and the variant uses the buffer it took.
    EXPECT_TRUE(text.Empty());
    EXPECT_EQ(constructed.GetString().CString(), buffer);

    String second("a second text with a buffer of its own");
    buffer = second.CString();
    constructed = std::move(second);
    EXPECT_EQ(constructed.GetString().CString(), buffer);
    EXPECT_EQ(constructed, Variant("a second text with a buffer of its own"));

    Variant map(VariantMap{{StringHash("key"), Variant(1)}});
    String third("a third text");
    buffer = third.CString();
    // The variant held a map; moving the string in changes the kind to String and still takes the
    // buffer.
    map = std::move(third);
    EXPECT_EQ(map.GetType(), VAR_STRING);
    EXPECT_EQ(map.GetString().CString(), buffer);

    // A string held inside the variant's own vector.
    Variant vector(VariantVector{Variant("element text that is long enough"), Variant(2)});
    // The cast allows moving out of a string held in the variant's own vector; the string must be
    // taken before the vector is released.
    vector = std::move(const_cast<String&>(vector.GetVariantVector()[0].GetString()));
    EXPECT_EQ(vector, Variant("element text that is long enough"));
}
